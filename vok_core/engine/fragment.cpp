// The expression language inside str(...) fragments of popup and stage texts:
//   comparison -> sum (("==" | "!=" | "<" | "<=" | ">" | ">=") sum)*
//   sum        -> term (("+" | "-") term)*
//   term       -> unary (("*" | "/") unary)*
//   unary      -> ("-" | "+") unary | operand
//   operand    -> name | number | 'text' | "text" | True | False
// Every failure (unknown name, text mixed with a number, division by zero, anything that
// is not such an expression) yields nothing, and the fragment stays as written.

#include <array>
#include <cmath>

#include "base/checked.h"
#include "engine/output.h"
#include "base/text.h"

namespace vok {
namespace {

// Thrown by every failed check in the parser and caught only in eval_fragment, so a failure at any
// depth ends the whole parse at once and leaves no partial value.
struct Failure {};

// A recursive-descent parser over one fragment: each grammar rule is a method that reads from pos_
// onward, leaves pos_ just past what it consumed and calls the rule below it for its operands.
class FragmentParser {
public:
    FragmentParser(std::string_view src, const Env& env) : src_(src), env_(env) {}

    // The whole text must be consumed: in "1 2" the comparison stops after 1, pos_ is left at the
    // 2, and the fragment fails.
    Value parse_all() {
        Value v = comparison();
        skip_space();
        if (pos_ != src_.size()) {
            throw Failure{};
        }
        return v;
    }

private:
    // Spaces are read a code point at a time on a copy of the position, which is taken over only
    // when the code point is a space, so the first other character stays unread.
    void skip_space() {
        while (pos_ < src_.size()) {
            size_t at = pos_;
            if (!is_space(next_code_point(src_, at))) {
                break;
            }
            pos_ = at;
        }
    }

    // Only a prefix match: callers must try a longer operator before its own prefix, as comparison
    // does with "<=" before "<".
    bool accept(std::string_view op) {
        skip_space();
        if (src_.substr(pos_).starts_with(op)) {
            pos_ += op.size();
            return true;
        }
        return false;
    }

    // Comparisons chain pairwise, each right sum becoming the next left side: "1 < 2 < 1" checks 1
    // < 2 and then 2 < 1, and gives false.
    Value comparison() {
        Value left = sum();
        bool result = true;
        bool compared = false;
        while (true) {
            std::string_view op;
            for (std::string_view candidate : {"==", "!=", "<=", ">=", "<", ">"}) {
                if (accept(candidate)) {
                    op = candidate;
                    break;
                }
            }
            if (op.empty()) {
                break;
            }
            Value right = sum();
            // Once result is false, compare is no longer called, so a later text ordered against a
            // number does not fail; the remaining sums are still parsed.
            result = result && compare(left, op, right);
            compared = true;
            left = std::move(right);
        }
        // Without an operator the sum's own value passes through unchanged, a text or number
        // rather than a truth value.
        return compared ? Value{result} : left;
    }

    Value sum() {
        Value left = term();
        while (true) {
            if (accept("+")) {
                left = add(left, term(), 1);
            } else if (accept("-")) {
                left = add(left, term(), -1);
            } else {
                return left;
            }
        }
    }

    Value term() {
        Value left = unary();
        while (true) {
            if (accept("*")) {
                left = multiply(left, unary());
            } else if (accept("/")) {
                left = divide(left, unary());
            } else {
                return left;
            }
        }
    }

    // The signs before an operand are counted, not recursed into, so that a long run of
    // them cannot exhaust the stack. A "+" only asks for a number; the first "-" turns a
    // truth value into an integer, and only it can overflow (negating the smallest integer).
    Value unary() {
        // minus counts only the minus signs; signed_operand records that any sign was read, since
        // a lone "+" still requires a number.
        size_t minus = 0;
        bool signed_operand = false;
        while (true) {
            if (accept("-")) {
                ++minus;
            } else if (!accept("+")) {
                break;
            }
            signed_operand = true;
        }
        Value v = operand();
        if (!signed_operand) {
            return v;
        }
        // A real keeps its type; only the count of minus signs decides its sign, so "--1.5" gives
        // 1.5.
        if (is_real(v)) {
            return minus % 2 ? Value{-std::get<double>(v)} : v;
        }
        // Called even with no minus sign, so "+'a'" fails here; "+True" still returns True itself,
        // and "--5" returns 5 after the negation has been checked.
        const Int n = as_int(v);
        if (minus == 0) {
            return v;
        }
        auto negated = checked_sub(0, n);
        if (!negated) {
            throw Failure{};
        }
        return minus % 2 ? *negated : n;
    }

    Value operand();
    Value number();
    Value quoted(char quote);

    // Truth values count as numbers, so "True + True" gives the integer 2.
    static bool is_number(const Value& v) { return is_int(v) || is_real(v) || is_bool(v); }
    static Int as_int(const Value& v) {
        if (is_int(v)) {
            return std::get<Int>(v);
        }
        if (is_bool(v)) {
            return std::get<bool>(v) ? 1 : 0;
        }
        throw Failure{};
    }
    static double as_real(const Value& v) { return is_real(v) ? std::get<double>(v) : static_cast<double>(as_int(v)); }

    static Value add(const Value& a, const Value& b, int sign) {
        // Only "+" joins texts; "'a' - 'b'" and a text mixed with a number fall through to the
        // failure below.
        if (sign > 0 && is_text(a) && is_text(b)) {
            return Text::joined(std::array<std::string_view, 2>{std::get<Text>(a), std::get<Text>(b)});
        }
        if (!is_number(a) || !is_number(b)) {
            throw Failure{};
        }
        // Either side real makes the result real; integers go through checked arithmetic, and an
        // overflow fails the fragment.
        if (is_real(a) || is_real(b)) {
            return sign > 0 ? as_real(a) + as_real(b) : as_real(a) - as_real(b);
        }
        auto r = sign > 0 ? checked_add(as_int(a), as_int(b)) : checked_sub(as_int(a), as_int(b));
        if (!r) {
            throw Failure{};
        }
        return *r;
    }

    static Value multiply(const Value& a, const Value& b) {
        if (!is_number(a) || !is_number(b)) {
            throw Failure{};
        }
        if (is_real(a) || is_real(b)) {
            return as_real(a) * as_real(b);
        }
        auto r = checked_mul(as_int(a), as_int(b));
        if (!r) {
            throw Failure{};
        }
        return *r;
    }

    static Value divide(const Value& a, const Value& b) {
        // The quotient is always a real, so "4 / 2" gives 2.0; a zero divisor fails, False
        // included since it counts as 0.
        if (!is_number(a) || !is_number(b) || as_real(b) == 0.0) {
            throw Failure{};
        }
        return as_real(a) / as_real(b);
    }

    // Texts compare by bytes; numbers compare as reals when either side is real and as integers
    // otherwise, so two large integers are not rounded before comparing.
    static bool compare(const Value& a, std::string_view op, const Value& b) {
        if (is_text(a) && is_text(b)) {
            const auto& x = std::get<Text>(a);
            const auto& y = std::get<Text>(b);
            // Code point order equals the byte order of UTF-8.
            return op == "==" ? x == y : op == "!=" ? x != y : op == "<" ? x < y : op == "<=" ? x <= y : op == ">" ? x > y : x >= y;
        }
        if (is_number(a) && is_number(b)) {
            if (is_real(a) || is_real(b)) {
                const double x = as_real(a);
                const double y = as_real(b);
                return op == "==" ? x == y : op == "!=" ? x != y : op == "<" ? x < y : op == "<=" ? x <= y : op == ">" ? x > y : x >= y;
            }
            const Int x = as_int(a);
            const Int y = as_int(b);
            return op == "==" ? x == y : op == "!=" ? x != y : op == "<" ? x < y : op == "<=" ? x <= y : op == ">" ? x > y : x >= y;
        }
        // A text never equals a number; ordering them means nothing.
        if (op == "==" || op == "!=") {
            return op == "!=";
        }
        throw Failure{};
    }

    // A view only: the text handed to the constructor must outlive the parser.
    std::string_view src_;
    const Env& env_;
    // Byte offset into src_ of the next unread character.
    size_t pos_ = 0;
};

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

Value FragmentParser::operand() {
    skip_space();
    if (pos_ >= src_.size()) {
        throw Failure{};
    }
    const char c = src_[pos_];
    if (c == '"' || c == '\'') {
        return quoted(c);
    }
    // A leading point starts a number as well, as in ".5".
    if (is_ascii_digit(c) || c == '.') {
        return number();
    }
    if (!is_name_start(c)) {
        throw Failure{};
    }
    // Names are ASCII letters, digits and underscores; a following "(" or any other character is
    // left for parse_all to reject.
    size_t end = pos_;
    while (end < src_.size() && (is_name_start(src_[end]) || is_ascii_digit(src_[end]))) {
        ++end;
    }
    const std::string name(src_.substr(pos_, end - pos_));
    pos_ = end;
    // The environment is asked first, so a defined name True or False shadows the literal.
    if (const Value* v = env_.find(name)) {
        return *v;
    }
    if (name == "True" || name == "False") {
        return name == "True";
    }
    throw Failure{};
}

// Integer and real literals: 12, 1.5, .5, 1., 2e3 (a leading zero before other digits is no literal).
Value FragmentParser::number() {
    const size_t start = pos_;
    auto digits = [this] {
        while (pos_ < src_.size() && is_ascii_digit(src_[pos_])) {
            ++pos_;
        }
    };
    digits();
    bool real = false;
    if (pos_ < src_.size() && src_[pos_] == '.') {
        real = true;
        ++pos_;
        digits();
    }
    if (pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
        size_t save = pos_++;
        if (pos_ < src_.size() && (src_[pos_] == '+' || src_[pos_] == '-')) {
            ++pos_;
        }
        const size_t exp_start = pos_;
        digits();
        // An e without digits after it, as in "2e", is not part of the number: pos_ goes back to
        // the e, which parse_all then rejects.
        if (pos_ == exp_start) {
            pos_ = save;
        } else {
            real = true;
        }
    }
    const std::string_view text = src_.substr(start, pos_ - start);
    // A lone point has no digits on either side; ".5" and "1." pass as reals.
    if (text == ".") {
        throw Failure{};
    }
    if (real) {
        // 2e3 is a real too: the reading of reals wants its point, so one goes before the e.
        std::string literal(text);
        if (literal.find('.') == std::string::npos) {
            const size_t e = text.find_first_of("eE");
            literal = std::string(text.substr(0, e)) + "." + std::string(text.substr(e));
        }
        auto v = number_from_text(literal);
        if (!v) {
            throw Failure{};
        }
        return *v;
    }
    // "007" fails, while "0" and "00" pass because they hold nothing but zeros; when
    // int_from_digits gives nothing, the fragment fails too.
    if (text.size() > 1 && text.front() == '0' && text.find_first_not_of('0') != std::string_view::npos) {
        throw Failure{};
    }
    auto v = int_from_digits(text);
    if (!v) {
        throw Failure{};
    }
    return *v;
}

Value FragmentParser::quoted(char quote) {
    std::string out;
    ++pos_;
    while (pos_ < src_.size()) {
        const char c = src_[pos_++];
        if (c == quote) {
            return out;
        }
        // A backslash as the last character is kept as itself, and the loop then ends without a
        // closing quote.
        if (c == '\\' && pos_ < src_.size()) {
            const char e = src_[pos_++];
            switch (e) {
                case 'n': out.push_back('\n'); break;
                case 't': out.push_back('\t'); break;
                case 'r': out.push_back('\r'); break;
                case '\\': case '\'': case '"': out.push_back(e); break;
                // An unknown escape keeps its backslash: "\d" stays as those two characters.
                default: out.push_back('\\'); out.push_back(e); break;
            }
            continue;
        }
        out.push_back(c);
    }
    // Reached only when the text ends before the closing quote.
    throw Failure{};
}

}  // namespace

// A fresh parser reads each call's text; only Failure is turned into nothing, and other exceptions
// pass to the caller.
std::optional<Value> eval_fragment(std::string_view expr, const Env& env) {
    try {
        return FragmentParser(expr, env).parse_all();
    } catch (const Failure&) {
        return std::nullopt;
    }
}

}  // namespace vok
