/*
 * Turns values into JSON text. Free helpers check number forms and escape strings, and JsonWriter
 * appends tokens to out_ in the order it is called. first_ holds one flag per open object or
 * array, telling whether its next item is the first, and after_key_ marks a value that follows a
 * key. Every value and key passes through _before_value, which adds the comma between items, so
 * calls must follow JSON's own order: inside an object a key, then one value, and each end_ call
 * matching its begin_ call. Texts are quoted through json_quote, and reals that are not finite are
 * written as null.
 */
#include "json_writer.h"

#include <charconv>
#include <cmath>

#include "text.h"
#include "value.h"

namespace vok::cli {

namespace {

// JSON's number grammar: -?(0|[1-9]\d*)(\.\d+)?([eE][+-]?\d+)?
bool is_json_number(std::string_view s) {
    size_t i = 0;
    auto digits = [&]() {
        size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
        }
        return i - start;
    };
    if (i < s.size() && s[i] == '-') {
        ++i;
    }
    size_t lead = i;
    size_t whole = digits();
    // Rejects an empty integer part and a leading zero such as "01"; "0.5" passes with whole = 1.
    if (whole == 0 || (whole > 1 && s[lead] == '0')) {
        return false;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (digits() == 0) {
            return false;
        }
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        if (digits() == 0) {
            return false;
        }
    }
    // Any leftover character fails the check, so "1.5x" is rejected; "1e" already fails at the
    // exponent digits.
    return i == s.size();
}

void append_escaped(std::string& out, unsigned char c) {
    switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    default: break;
    }
    if (c < 0x20) {
        static const char hex[] = "0123456789abcdef";
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
        return;
    }
    // Bytes from 0x80 up pass unchanged, so UTF-8 sequences stay whole.
    out += static_cast<char>(c);
}

}  // namespace

std::string json_quote(std::string_view text) {
    std::string clean;
    if (!is_valid_utf8(text)) {
        // Decoding turns every broken sequence into U+FFFD; encoding again gives UTF-8.
        for (size_t i = 0; i < text.size();) {
            append_utf8(clean, next_code_point(text, i));
        }
        // From here on, text views clean, which lives until the function returns.
        text = clean;
    }
    std::string out;
    // The reserve is a lower bound, because escapes make the text longer.
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        append_escaped(out, static_cast<unsigned char>(c));
    }
    out += '"';
    return out;
}

std::string json_real(double d) {
    std::string text = real_to_text(d);
    if (is_json_number(text)) {
        return text;
    }
    // The language's own form did not fit JSON; the shortest round-trip digits always do.
    char buf[64];
    // to_chars with no format gives the shortest digits that read back to d; 64 bytes is enough
    // for that.
    auto written = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, written.ptr);
}

void JsonWriter::_before_value() {
    // A value right after its key takes no comma; the flag is cleared for the next item.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    // At top level nothing is open, so no comma is added.
    if (!first_.empty()) {
        if (!first_.back()) {
            out_ += ',';
        }
        first_.back() = false;
    }
}

JsonWriter& JsonWriter::_raw(std::string_view token) {
    _before_value();
    out_ += token;
    return *this;
}

JsonWriter& JsonWriter::begin_object() {
    _raw("{");
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::end_object() {
    // Closing adds no comma; it drops the innermost flag before writing the bracket.
    first_.pop_back();
    out_ += '}';
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    _raw("[");
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    first_.pop_back();
    out_ += ']';
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    _before_value();
    out_ += json_quote(name);
    out_ += ':';
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) { return _raw(json_quote(text)); }

JsonWriter& JsonWriter::integer(std::int64_t n) { return _raw(std::to_string(n)); }

JsonWriter& JsonWriter::real(double d) {
    if (!std::isfinite(d)) {
        return null();
    }
    return _raw(json_real(d));
}

JsonWriter& JsonWriter::coordinate(double d) {
    // Within 2^53 every whole double is an exact integer, so the cast loses nothing.
    constexpr double exact_limit = 9007199254740992.0;
    // 3.0 is written as the integer 3; 2.5, and whole values beyond 2^53, go through real().
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= exact_limit) {
        return integer(static_cast<std::int64_t>(d));
    }
    return real(d);
}

JsonWriter& JsonWriter::boolean(bool b) { return _raw(b ? "true" : "false"); }

JsonWriter& JsonWriter::null() { return _raw("null"); }

}  // namespace vok::cli
