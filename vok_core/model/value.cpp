// The value model: kind names, the truth rule, the text form of a value (including
// Python-compatible real and bracket forms) and the reading of numbers from text.

#include "value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include <unicode/uchar.h>

#include "engine/executor.h"
#include "model/memory.h"
#include "base/text.h"

namespace vok {

const char* kind_name(const Value& v) {
    switch (v.index()) {
    case 0: return "int";
    case 1: return "real";
    case 2: return "text";
    case 3: return "list";
    default: return "bool";
    }
}

bool truthy(const Value& v) {
    if (const auto* i = std::get_if<Int>(&v)) return *i != 0;
    if (const auto* d = std::get_if<double>(&v)) return *d != 0.0;  // -0.0 == 0.0; nan is true
    if (const auto* s = std::get_if<Text>(&v)) return !s->empty();
    if (const auto* l = std::get_if<ListPtr>(&v)) return *l && !(*l)->items.empty();
    return std::get<bool>(v);
}

std::string to_text(const Value& v) {
    if (const auto* i = std::get_if<Int>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) return real_to_text(*d);
    if (const auto* s = std::get_if<Text>(&v)) return s->str();
    if (const auto* l = std::get_if<ListPtr>(&v)) return *l ? list_to_text(**l) : std::string("[]");
    return std::get<bool>(v) ? "True" : "False";
}

// Python's repr(float): the shortest digits that read back to the same double; fixed
// notation when the decimal exponent e satisfies -4 <= e < 16, exponent notation otherwise.
std::string real_to_text(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    if (d == 0.0) return std::signbit(d) ? "-0.0" : "0.0";

    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));  // e.g. "-1.2345e+20"

    bool negative = false;
    std::string digits;
    int exp = 0;
    size_t i = 0;
    if (sci[i] == '-') {
        negative = true;
        ++i;
    }
    for (; i < sci.size() && sci[i] != 'e'; ++i) {
        if (sci[i] != '.') digits.push_back(sci[i]);
    }
    if (i < sci.size()) {
        ++i;  // 'e'
        std::from_chars(sci.data() + i + (sci[i] == '+' ? 1 : 0), sci.data() + sci.size(), exp);
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out;
    if (negative) out.push_back('-');
    const int n = static_cast<int>(digits.size());
    if (exp >= -4 && exp < 16) {
        if (exp < 0) {
            out += "0.";
            out.append(static_cast<size_t>(-exp - 1), '0');
            out += digits;
        } else if (exp + 1 >= n) {
            out += digits;
            out.append(static_cast<size_t>(exp + 1 - n), '0');
            out += ".0";
        } else {
            out.append(digits, 0, static_cast<size_t>(exp + 1));
            out.push_back('.');
            out.append(digits, static_cast<size_t>(exp + 1));
        }
    } else {
        out.push_back(digits[0]);
        if (n > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        char ebuf[16];
        std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
        out += ebuf;
    }
    return out;
}

namespace {

// Python's str.isprintable for one character: not printable are the categories Cc, Cf, Cs,
// Co, Cn, Zl, Zp and Zs, except the ASCII space.
bool is_printable(char32_t cp) {
    if (cp == 0x20) return true;
    switch (u_charType(static_cast<UChar32>(cp))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
        return false;
    default:
        return true;
    }
}

// Counts the bytes a text form would take instead of writing them.
struct ByteCount {
    std::size_t n = 0;
    void push_back(char) { ++n; }
    ByteCount& operator+=(std::string_view s) {
        n += s.size();
        return *this;
    }
    void append(std::string_view, std::size_t, std::size_t count) { n += count; }
};

template <typename Out>
void append_hex_escape(Out& out, char prefix, char32_t cp, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\%c%0*x", prefix, width, static_cast<unsigned>(cp));
    out += buf;
}

// The quotes are chosen by the whole text; only its first `limit` bytes are written (a
// preview needs no more).
template <typename Out>
void append_quoted(Out& out, std::string_view s, std::size_t limit = std::string_view::npos) {
    const bool has_single = s.find('\'') != std::string_view::npos;
    const bool has_double = s.find('"') != std::string_view::npos;
    const char quote = (has_single && !has_double) ? '"' : '\'';
    s = s.substr(0, limit);
    out.push_back(quote);
    for (size_t i = 0; i < s.size();) {
        const size_t start = i;
        const char32_t cp = next_code_point(s, i);
        if (cp == static_cast<char32_t>(quote) || cp == U'\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(cp));
        } else if (cp == U'\t') {
            out += "\\t";
        } else if (cp == U'\n') {
            out += "\\n";
        } else if (cp == U'\r') {
            out += "\\r";
        } else if (cp < 0x20 || cp == 0x7F) {
            append_hex_escape(out, 'x', cp, 2);
        } else if (cp < 0x7F) {
            out.push_back(static_cast<char>(cp));
        } else if (is_printable(cp)) {
            if (i - start > 1 || cp != 0xFFFD) {
                out.append(s, start, i - start);  // valid UTF-8 sequence: copy its bytes
            } else {
                out += "\xEF\xBF\xBD";  // an invalid byte shows as U+FFFD
            }
        } else if (cp <= 0xFF) {
            append_hex_escape(out, 'x', cp, 2);
        } else if (cp <= 0xFFFF) {
            append_hex_escape(out, 'u', cp, 4);
        } else {
            append_hex_escape(out, 'U', cp, 8);
        }
    }
    out.push_back(quote);
}

void append_element(std::string& out, const Value& v, std::size_t limit) {
    if (const auto* s = std::get_if<Text>(&v)) {
        append_quoted(out, *s, limit);
    } else {
        out += to_text(v);
    }
}

std::size_t element_length(const Value& v) {
    if (const auto* s = std::get_if<Text>(&v)) {
        ByteCount count;
        append_quoted(count, *s);
        return count.n;
    }
    if (const auto* i = std::get_if<Int>(&v)) {
        char buf[24];
        return static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, *i).ptr - buf);
    }
    if (const auto* d = std::get_if<double>(&v)) {
        return real_to_text(*d).size();
    }
    return std::get<bool>(v) ? 4 : 5;
}

// A long walk over values looks at the stop flag once in this many steps.
constexpr std::uint32_t STOP_LOOK_MASK = (1u << 12) - 1;
// A text form is written first with this bound; only a longer one is measured before it is made.
constexpr std::size_t UNMEASURED_TEXT = std::size_t{1} << 20;
// How long a text form may be where no watch says otherwise.
constexpr std::size_t UNWATCHED_TEXT_LIMIT = std::size_t{1} << 30;

thread_local ValueWatch* current_watch = nullptr;

void look_at_stop(std::uint32_t& steps) {
    if ((++steps & STOP_LOOK_MASK) == 0 && current_watch) {
        current_watch->check_stop();
    }
}

// Writes the bracket form with an explicit stack, so deep nesting cannot exhaust the
// native stack; a list that is already being written (a list that contains itself,
// directly or through other lists) shows as "[...]", as in Python. Stops once more than
// `bound` bytes are written, and says whether it wrote the whole form.
bool write_list(std::string& out, const List& list, std::size_t bound) {
    struct Frame {
        const List* list;
        size_t next;
    };
    out.push_back('[');
    std::vector<Frame> stack{{&list, 0}};
    std::unordered_set<const List*> open{&list};
    std::uint32_t steps = 0;
    while (!stack.empty()) {
        if (out.size() > bound) {
            return false;
        }
        look_at_stop(steps);
        Frame& top = stack.back();
        if (top.next >= top.list->items.size()) {
            out.push_back(']');
            open.erase(top.list);
            stack.pop_back();
            continue;
        }
        const Value& item = top.list->items[top.next];
        if (top.next > 0) out += ", ";
        ++top.next;
        if (const auto* l = std::get_if<ListPtr>(&item)) {
            const List* inner = l->get();
            if (!inner) {
                out += "[]";
            } else if (open.count(inner)) {
                out += "[...]";
            } else {
                out.push_back('[');
                open.insert(inner);
                stack.push_back({inner, 0});  // `top` is not used after this point
            }
        } else {
            // A text past the bound is quoted only as far as it shows.
            const std::size_t room =
                bound == SIZE_MAX ? std::string_view::npos : bound - std::min(bound, out.size()) + 8;
            append_element(out, item, room);
        }
    }
    return out.size() <= bound;
}

// The bytes of the list's bracket form, or `cap` when they are `cap` or more. A list whose
// walk met no list already open holds no cycle beneath it, so its form is the same wherever
// it is met and its length is kept for the next meeting; a list that holds itself somewhere
// below is walked each time it is met, which the cap bounds.
std::size_t list_form_length(const List& list, std::size_t cap) {
    struct Frame {
        const List* list;
        size_t next;
        std::size_t length;
        bool met_open;
    };
    std::vector<Frame> stack{{&list, 0, 1, false}};
    std::unordered_set<const List*> open{&list};
    std::unordered_map<const List*, std::size_t> measured;
    std::size_t total = 1;
    std::uint32_t steps = 0;
    auto add = [&total](Frame& frame, std::size_t bytes) {
        frame.length += bytes;
        total += bytes;
    };
    while (total < cap) {
        look_at_stop(steps);
        Frame& top = stack.back();
        if (top.next >= top.list->items.size()) {
            add(top, 1);
            const Frame done = top;
            open.erase(done.list);
            stack.pop_back();
            if (!done.met_open) {
                measured.emplace(done.list, done.length);
            }
            if (stack.empty()) {
                break;
            }
            stack.back().length += done.length;  // already in `total`
            stack.back().met_open |= done.met_open;
            continue;
        }
        const Value& item = top.list->items[top.next];
        if (top.next > 0) {
            add(top, 2);
        }
        ++top.next;
        const auto* l = std::get_if<ListPtr>(&item);
        if (!l) {
            add(top, element_length(item));
        } else if (!*l) {
            add(top, 2);
        } else if (open.count(l->get())) {
            add(top, 5);
            top.met_open = true;
        } else if (auto known = measured.find(l->get()); known != measured.end()) {
            add(top, known->second);
        } else {
            open.insert(l->get());
            total += 1;
            stack.push_back({l->get(), 0, 1, false});  // `top` is not used after this point
        }
    }
    return std::min(total, cap);
}

}  // namespace

std::string quoted_text(std::string_view s) {
    std::string out;
    append_quoted(out, s);
    return out;
}

std::string list_to_text(const List& list) {
    const std::size_t limit = current_watch ? current_watch->text_limit() : UNWATCHED_TEXT_LIMIT;
    std::string out;
    if (write_list(out, list, std::min(limit, UNMEASURED_TEXT))) {
        return out;
    }
    // Longer than a quick write: measured first, and refused before it is made when it may
    // not be held.
    const std::size_t length = list_form_length(list, std::min(limit, SIZE_MAX / 4 - 1) + 1);
    if (length > limit || (current_watch && !current_watch->allows_text(length))) {
        throw TextFormTooLong{};
    }
    out.clear();
    out.reserve(length);
    write_list(out, list, SIZE_MAX);
    return out;
}

std::size_t text_form_length(const Value& v, std::size_t cap) {
    cap = std::min(cap, SIZE_MAX / 4);
    if (const auto* l = std::get_if<ListPtr>(&v); l && *l) {
        return list_form_length(**l, cap);
    }
    if (const auto* s = std::get_if<Text>(&v)) {
        return std::min(s->size(), cap);
    }
    return std::min(to_text(v).size(), cap);
}

namespace {

// The end of the last whole character at or before `at`.
std::size_t character_end(std::string_view s, std::size_t at) {
    at = std::min(at, s.size());
    while (at > 0 && at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) {
        --at;
    }
    return at;
}

}  // namespace

std::string text_preview(const Value& v, std::size_t max_bytes) {
    std::string out;
    if (const auto* s = std::get_if<Text>(&v)) {
        out.assign(s->view().substr(0, max_bytes + 1));
    } else if (const auto* l = std::get_if<ListPtr>(&v); l && *l) {
        write_list(out, **l, max_bytes);
    } else {
        out = to_text(v);
    }
    if (out.size() <= max_bytes) {
        return out;
    }
    out.resize(character_end(out, max_bytes));
    return out + "…";
}

namespace {

// The numeric value of a Unicode decimal digit (category Nd), or -1.
int decimal_digit_value(char32_t cp) {
    if (cp >= U'0' && cp <= U'9') return static_cast<int>(cp - U'0');
    if (cp < 0x80) return -1;
    if (u_charType(static_cast<UChar32>(cp)) != U_DECIMAL_DIGIT_NUMBER) return -1;
    return u_charDigitValue(static_cast<UChar32>(cp));
}

// Rewrites a text into ASCII: Unicode decimal digits become '0'..'9', other ASCII characters
// stay, and any other character makes the whole text unreadable (nothing).
std::optional<std::string> normalise_digits(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const char32_t cp = next_code_point(s, i);
        const int dv = decimal_digit_value(cp);
        if (dv >= 0) {
            out.push_back(static_cast<char>('0' + dv));
        } else if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else {
            return std::nullopt;
        }
    }
    return out;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Optional sign, digits '.' digits (digits on at least one side), optional [eE][+-]?digits.
bool is_real_syntax(std::string_view s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t before = 0;
    while (i < s.size() && is_ascii_digit(s[i])) ++i, ++before;
    if (i >= s.size() || s[i] != '.') return false;
    ++i;
    size_t after = 0;
    while (i < s.size() && is_ascii_digit(s[i])) ++i, ++after;
    if (before == 0 && after == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exp_digits = 0;
        while (i < s.size() && is_ascii_digit(s[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == s.size();
}

// Reads a real of the syntax above. std::from_chars does not store a value when the result
// is out of range; then the number is decided as Python's float() does: +-inf on overflow,
// +-0.0 on underflow.
double read_real(std::string_view s) {
    const bool negative = !s.empty() && s[0] == '-';
    const char* first = s.data() + ((!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0);
    const char* last = s.data() + s.size();
    double value = 0.0;
    const auto res = std::from_chars(first, last, value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Magnitude estimate: position of the first significant digit relative to the point,
        // plus the written exponent. Out of range only happens far from zero either way.
        std::string_view body(first, static_cast<size_t>(last - first));
        const size_t epos = body.find_first_of("eE");
        const std::string_view mant = body.substr(0, epos);
        long long exp10 = 0;
        if (epos != std::string_view::npos) {
            std::string_view e = body.substr(epos + 1);
            const bool eneg = !e.empty() && e[0] == '-';
            if (!e.empty() && (e[0] == '-' || e[0] == '+')) e.remove_prefix(1);
            long long ev = 0;
            for (char c : e) {
                ev = ev * 10 + (c - '0');
                if (ev > 1000000000LL) break;  // far beyond any double exponent
            }
            exp10 = eneg ? -ev : ev;
        }
        const size_t point = mant.find('.');
        const size_t first_sig = mant.find_first_of("123456789");
        long long magnitude = 0;
        if (first_sig != std::string_view::npos) {
            magnitude = static_cast<long long>(point) - static_cast<long long>(first_sig) +
                        (first_sig < point ? -1 : 0) + exp10;
        }
        value = magnitude > 0 ? HUGE_VAL : 0.0;
    }
    return negative ? -value : value;
}

}  // namespace

std::optional<Value> number_from_text(std::string_view text) {
    const std::string_view t = trim(text);
    if (t.empty()) return std::nullopt;
    const auto ascii = normalise_digits(t);
    if (!ascii) return std::nullopt;
    const std::string& s = *ascii;
    if (s.find('.') != std::string::npos) {
        if (!is_real_syntax(s)) return std::nullopt;
        return Value{read_real(s)};
    }
    // Integer: optional sign, then digits only.
    size_t i = 0;
    if (s[0] == '+' || s[0] == '-') i = 1;
    if (i >= s.size()) return std::nullopt;
    for (size_t k = i; k < s.size(); ++k) {
        if (!is_ascii_digit(s[k])) return std::nullopt;
    }
    // Integers are 64-bit. A text whose integer does not fit is deliberately not a number
    // (rather than wrapping silently or turning into a real), which keeps every Int exact.
    Int value = 0;
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    const auto res = std::from_chars(first, s.data() + s.size(), value);
    if (res.ec != std::errc{} || res.ptr != s.data() + s.size()) return std::nullopt;
    return Value{value};
}

std::optional<Int> int_from_digits(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    Int value = 0;
    for (size_t i = 0; i < digits.size();) {
        const int dv = decimal_digit_value(next_code_point(digits, i));
        if (dv < 0) return std::nullopt;
        if (value > (INT64_MAX - dv) / 10) return std::nullopt;  // overflow
        value = value * 10 + dv;
    }
    return value;
}

}  // namespace vok

namespace vok {

std::optional<double> text_as_real(std::string_view text) {
    const auto ascii = normalise_digits(trim(text));
    if (!ascii || ascii->empty()) {
        return std::nullopt;
    }
    std::string s = *ascii;
    // The point may be missing here: put one before the exponent (or at the end) and read
    // it with the stricter real syntax.
    if (s.find('.') == std::string::npos) {
        const size_t e = std::min(s.find_first_of("eE"), s.size());
        s = s.substr(0, e) + "." + s.substr(e);
    }
    if (!is_real_syntax(s)) {
        return std::nullopt;
    }
    return read_real(s);
}

}  // namespace vok

namespace vok {

List::~List() {
    // Lists that only this one holds are taken out first and freed in a loop; each of them
    // then finds no such list left inside and frees itself without going deeper.
    std::vector<ListPtr> pending;
    auto take_sole_lists = [&pending](ListItems& values) {
        for (auto& v : values) {
            if (auto* inner = std::get_if<ListPtr>(&v); inner && *inner && inner->use_count() == 1) {
                pending.push_back(std::move(*inner));
            }
        }
    };
    take_sole_lists(items);
    while (!pending.empty()) {
        ListPtr next = std::move(pending.back());
        pending.pop_back();
        take_sole_lists(next->items);
    }
}

}  // namespace vok

namespace vok {

// The lists reachable from the holder's values, each with the number of references to it
// from inside that set (the holder's own and those of the lists in it); one that has more
// references than that is held from outside. Walked with explicit stacks, so any depth of
// nesting is fine.
namespace {

// As release_list_cycles; gives the number of list elements it looked at.
std::size_t release_unheld_lists(const std::vector<const Value*>& values) {
    struct Found {
        const ListPtr* handle;  // one of its references, to read how many there are
        long references = 0;
    };
    std::unordered_map<List*, Found> inside;
    std::vector<List*> pending;
    auto count = [&inside, &pending](const Value& v) {
        const auto* l = std::get_if<ListPtr>(&v);
        if (!l || !*l) {
            return;
        }
        auto [it, first] = inside.try_emplace(l->get(), Found{l});
        ++it->second.references;
        if (first) {
            pending.push_back(l->get());
        }
    };
    for (const Value* v : values) {
        count(*v);
    }
    std::size_t looked_at = 0;
    while (!pending.empty()) {
        List* list = pending.back();
        pending.pop_back();
        looked_at += list->items.size();
        for (const Value& item : list->items) {
            count(item);
        }
    }
    if (inside.empty()) {
        return looked_at;
    }

    // Whatever a list held from outside holds stays as it is.
    std::unordered_set<List*> kept;
    for (const auto& [list, found] : inside) {
        if (found.handle->use_count() > found.references) {
            kept.insert(list);
            pending.push_back(list);
        }
    }
    while (!pending.empty()) {
        List* list = pending.back();
        pending.pop_back();
        for (const Value& item : list->items) {
            if (const auto* l = std::get_if<ListPtr>(&item); l && *l && kept.insert(l->get()).second) {
                pending.push_back(l->get());
            }
        }
    }

    // The rest go with the holder. Their elements are moved out before any is freed, so no
    // list in the set is freed while it is still being looked at.
    std::vector<ListItems> released;
    for (const auto& [list, found] : inside) {
        if (!kept.count(list)) {
            released.push_back(std::move(list->items));
            list->items.clear();
        }
    }
    return looked_at;
}

}  // namespace

void release_list_cycles(const std::vector<const Value*>& values) { release_unheld_lists(values); }

}  // namespace vok

namespace vok {

namespace {

// A gathering runs once the lists noted since the last one held this many slots, or as
// many as the last gathering looked at, whichever is more (so gatherings cost a bounded
// share of the work that made the lists), but never later than a quarter of the memory
// the run may hold.
constexpr std::size_t FIRST_GATHERING = std::size_t{1} << 16;
// A noted list counts at least the first block it takes.
constexpr std::size_t SMALLEST_LIST_SLOTS = 16;
// A look at the process's memory costs a few microseconds: one in so many notes.
constexpr std::uint32_t NOTES_PER_LOOK = 64;

}  // namespace

ValueWatch::ValueWatch(const std::atomic<bool>* stop, std::size_t text_limit, MemoryBudget* budget)
    : _stop(stop),
      _text_limit(text_limit),
      _budget(budget),
      _outer(current_watch),
      _due(FIRST_GATHERING),
      _resident_after_gathering(resident_bytes()) {
    current_watch = this;
}

ValueWatch::~ValueWatch() {
    try {
        gather_cycles();
    } catch (...) {
        // Without memory to look, the lists stay; they go with the process.
    }
    current_watch = _outer;
}

ValueWatch* ValueWatch::current() { return current_watch; }

void ValueWatch::check_stop() const {
    if (_stop && _stop->load(std::memory_order_relaxed)) {
        throw RunAbort{RunAbort::Kind::interrupt, {}};
    }
}

bool ValueWatch::allows_text(std::size_t bytes) const {
    return bytes <= _text_limit && (!_budget || _budget->allows(bytes));
}

void ValueWatch::note_holder(const ListPtr& holder) {
    auto [it, fresh] = _holders.try_emplace(holder.get(), holder);
    if (!fresh) {
        if (!it->second.expired()) {
            return;
        }
        it->second = holder;  // another list at the address of one that went
    }
    _weight += std::max(SMALLEST_LIST_SLOTS, holder->items.size());
    if (_weight >= _due || grew_a_lot()) {
        gather_cycles();
    }
}

// The lists' slots do not count the texts in them: now and then the process itself is
// looked at, and a growth of a quarter of the limit since the last gathering brings the
// next one forward.
bool ValueWatch::grew_a_lot() {
    if (++_notes_unlooked < NOTES_PER_LOOK) {
        return false;
    }
    _notes_unlooked = 0;
    return resident_bytes() > _resident_after_gathering + _text_limit / 4;
}

void ValueWatch::gather_cycles() {
    // Each noted list that still lives is held here once more while it is looked at; the
    // walk counts that as a reference from inside, so only holders from outside keep it.
    std::vector<Value> noted;
    noted.reserve(_holders.size());
    for (const auto& [list, weak] : _holders) {
        if (ListPtr held = weak.lock()) {
            noted.emplace_back(std::move(held));
        }
    }
    _holders.clear();
    std::vector<const Value*> values;
    values.reserve(noted.size());
    for (const Value& v : noted) {
        values.push_back(&v);
    }
    const std::size_t looked_at = release_unheld_lists(values);
    // Those still held elsewhere may be dropped later: they stay noted.
    for (const Value& v : noted) {
        const ListPtr& list = std::get<ListPtr>(v);
        if (list.use_count() > 1) {
            _holders.emplace(list.get(), list);
        }
    }
    const std::size_t latest = std::max(FIRST_GATHERING, _text_limit / (4 * sizeof(Value)));
    _due = std::clamp(looked_at, FIRST_GATHERING, latest);
    _weight = 0;
    _notes_unlooked = 0;
    _resident_after_gathering = resident_bytes();
}

void note_list_holder(const ListPtr& holder) {
    if (current_watch && holder) {
        current_watch->note_holder(holder);
    }
}

// Pairs of lists compared so far are remembered: a pair met again is equal (had it not
// been, the comparison would have ended), so lists shared many times over are compared
// once each. A pair met again while it is still being compared is a cycle.
std::optional<bool> lists_equal(const List& a, const List& b, bool (*same)(const Value&, const Value&)) {
    if (a.items.size() != b.items.size()) {
        return false;
    }
    struct Frame {
        const List* a;
        const List* b;
        size_t next;
    };
    using Pair = std::pair<const List*, const List*>;
    struct PairHash {
        std::size_t operator()(const Pair& p) const noexcept {
            return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
        }
    };
    std::unordered_set<Pair, PairHash> open{{&a, &b}};
    std::unordered_set<Pair, PairHash> equal;
    std::vector<Frame> stack{{&a, &b, 0}};
    std::uint32_t steps = 0;
    while (!stack.empty()) {
        look_at_stop(steps);
        Frame& top = stack.back();
        if (top.next >= top.a->items.size()) {
            open.erase({top.a, top.b});
            equal.insert({top.a, top.b});
            stack.pop_back();
            continue;
        }
        const Value& x = top.a->items[top.next];
        const Value& y = top.b->items[top.next];
        ++top.next;
        const auto* lx = std::get_if<ListPtr>(&x);
        const auto* ly = std::get_if<ListPtr>(&y);
        if (!lx || !ly) {
            if (!same(x, y)) {
                return false;
            }
            continue;
        }
        const Pair pair{lx->get(), ly->get()};
        if (pair.first == pair.second || equal.count(pair)) {
            continue;
        }
        if (open.count(pair)) {
            return std::nullopt;
        }
        if (pair.first->items.size() != pair.second->items.size()) {
            return false;
        }
        open.insert(pair);
        stack.push_back({pair.first, pair.second, 0});  // `top` is not used after this point
    }
    return true;
}

}  // namespace vok
