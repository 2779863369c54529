// UTF-8 text helpers: decoding and encoding code points, Unicode-aware trimming,
// the ideograph test and plain splitting.

#include "base/text.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>

#include <cstdint>
#include <cstring>

#include "model/memory.h"
#include "text_value.h"

namespace vok {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool eight_ascii_bytes_at(std::string_view s, size_t i) {
    uint64_t word = 0;
    if (i + sizeof word > s.size()) {
        return false;
    }
    std::memcpy(&word, s.data() + i, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;  // no byte has its high bit set
}

inline bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

char32_t next_code_point(std::string_view s, size_t& i) {
    if (i >= s.size()) return kReplacement;  // callers check i < s.size(); never read past the end
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        ++i;  // stray continuation byte, overlong lead C0/C1 or F5..FF
        return kReplacement;
    }
    if (i + len > s.size()) {
        ++i;
        return kReplacement;
    }
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (!is_continuation(b)) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values beyond U+10FFFF are not UTF-8.
    if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        ++i;
        return kReplacement;
    }
    i += len;
    return cp;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::u32string to_u32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) out.push_back(next_code_point(s, i));
    return out;
}

std::string to_utf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t cp : s) append_utf8(out, cp);
    return out;
}

size_t code_point_count(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++n) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;  // ASCII needs no decoding
        } else {
            next_code_point(s, i);
        }
    }
    return n;
}

bool is_ascii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

namespace {

constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101ull;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ull;

// Eight ASCII bytes with every letter from `first` to `last` turned to the other case: a
// byte's high bit tells, after an addition that no byte carries out of, whether it is at
// or past `first`, and then whether it is past `last`.
std::uint64_t case_changed(std::uint64_t word, unsigned char first, unsigned char last) {
    const std::uint64_t from_first = word + (0x80 - first) * EVERY_BYTE;
    const std::uint64_t past_last = word + (0x80 - last - 1) * EVERY_BYTE;
    return word ^ (((from_first & ~past_last) & HIGH_BITS) >> 2);
}

}  // namespace

bool Text::change_ascii_case(bool upper) noexcept {
    const unsigned char first = upper ? 'a' : 'A';
    const unsigned char last = upper ? 'z' : 'Z';
    if (!_on_heap()) {
        // The whole inline buffer in two words: past the text there are only zeros and the
        // length byte (0 to 15), which no case change touches.
        std::uint64_t words[2];
        std::memcpy(words, _raw, SIZE);
        if ((words[0] | words[1]) & HIGH_BITS) {
            return false;
        }
        words[0] = case_changed(words[0], first, last);
        words[1] = case_changed(words[1], first, last);
        std::memcpy(_raw, words, SIZE);
        return true;
    }
    const std::size_t n = size();
    char* bytes = _chars_of(_block());
    if (!is_ascii(std::string_view(bytes, n))) {
        return false;
    }
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        word = case_changed(word, first, last);
        std::memcpy(bytes + i, &word, 8);
    }
    for (; i < n; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (static_cast<unsigned char>(byte - first) <= last - first) {
            bytes[i] = static_cast<char>(byte ^ 0x20);
        }
    }
    return true;
}

bool is_valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        // Runs of ASCII, the bulk of any program, are passed over eight bytes at a time.
        if (eight_ascii_bytes_at(s, i)) {
            i += 8;
            continue;
        }
        const size_t before = i;
        const char32_t cp = next_code_point(s, i);
        // A genuine U+FFFD takes three bytes; the replacement for an invalid byte takes one.
        if (cp == kReplacement && i - before == 1) return false;
    }
    return true;
}

// Python's str.isspace set: the characters of bidirectional class WS, B or S, or of category Zs.
bool is_space(char32_t cp) {
    if (cp <= 0x7F) return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20);
    switch (cp) {
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::string_view trim_left(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        size_t next = i;
        if (!is_space(next_code_point(s, next))) break;
        i = next;
    }
    return s.substr(i);
}

std::string_view trim_right(std::string_view s) {
    // An ASCII byte is a character of its own, so trailing ASCII blanks go at once, and an
    // ASCII character at the end settles it without decoding the rest.
    while (!s.empty() && static_cast<unsigned char>(s.back()) < 0x80 && is_space(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    if (s.empty() || static_cast<unsigned char>(s.back()) < 0x80) {
        return s;
    }
    // Decoding forwards keeps invalid bytes and multi-byte characters in step.
    size_t keep = 0;
    for (size_t i = 0; i < s.size();) {
        if (!is_space(next_code_point(s, i))) keep = i;
    }
    return s.substr(0, keep);
}

std::string_view trim(std::string_view s) { return trim_right(trim_left(s)); }

bool is_cjk_ideograph(char32_t cp) { return cp >= 0x4E00 && cp <= 0x9FA5; }

bool starts_with_ideograph(std::string_view s) {
    if (s.empty()) return false;
    size_t i = 0;
    return is_cjk_ideograph(next_code_point(s, i));
}

bool contains_ideograph(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        if (is_cjk_ideograph(next_code_point(s, i))) return true;
    }
    return false;
}

// Like Python's str.split(sep): "a,,b" gives "a", "", "b" and "" gives one empty piece.
// An empty separator cannot split anything; the whole text comes back as one piece.
std::vector<std::string_view> split(std::string_view s, std::string_view sep) {
    std::vector<std::string_view> parts;
    if (sep.empty()) {
        parts.push_back(s);
        return parts;
    }
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(sep, start);
        if (at == std::string_view::npos) break;
        parts.push_back(s.substr(start, at - start));
        start = at + sep.size();
    }
    parts.push_back(s.substr(start));
    return parts;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

int leading_space_count(std::string_view line) {
    int count = 0;
    for (size_t i = 0; i < line.size();) {
        if (!is_space(next_code_point(line, i))) {
            break;
        }
        ++count;
    }
    return count;
}

}  // namespace vok

namespace vok {

namespace {

constexpr char32_t CAPITAL_SIGMA = 0x3A3;

// A character a piece may end before or begin with: neither Σ nor one a final Σ's
// context looks past (case-ignorable).
bool cut_may_touch(char32_t c) { return c != CAPITAL_SIGMA && !u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASE_IGNORABLE); }

// Where the piece that begins at `from` ends: the first clean cut from `from + piece` on,
// the end of the text, or npos when there is none within `most` bytes of `from`.
std::size_t piece_end(std::string_view text, std::size_t from, std::size_t piece, std::size_t most) {
    std::size_t at = from + std::min(piece, text.size() - from);
    while (at < text.size() && is_continuation(static_cast<unsigned char>(text[at]))) {
        ++at;
    }
    char32_t before = CAPITAL_SIGMA;  // not known yet: the first character only starts the scan
    while (at < text.size() && at - from <= most) {
        std::size_t next = at;
        const char32_t c = next_code_point(text, next);
        if (cut_may_touch(before) && cut_may_touch(c)) {
            return at;
        }
        before = c;
        at = next;
    }
    return at - from <= most ? at : std::string_view::npos;
}

}  // namespace

std::optional<std::string> full_case_mapping(std::string_view text, bool upper, std::size_t piece, std::size_t most) {
    std::string out;
    out.reserve(text.size());  // most texts keep their length; no doubling on the way
    icu::StringByteSink<std::string> sink(&out);
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = piece_end(text, from, piece, most);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        // Most characters keep their length; the run is charged before the piece is added.
        claim_memory(end - from);
        const icu::StringPiece part(text.data() + from, static_cast<int32_t>(end - from));
        UErrorCode status = U_ZERO_ERROR;
        if (upper) {
            icu::CaseMap::utf8ToUpper("", 0, part, sink, nullptr, status);
        } else {
            icu::CaseMap::utf8ToLower("", 0, part, sink, nullptr, status);
        }
        if (U_FAILURE(status)) {
            return std::nullopt;
        }
        from = end;
    }
    return out;
}

}  // namespace vok
