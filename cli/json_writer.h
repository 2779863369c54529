#pragma once
// A small writer for the JSON the console host prints: compact, UTF-8 passed through as
// it is, with only quotes, backslashes and control characters escaped. Commas are placed
// by the writer, so callers only open, fill and close containers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vok::cli {

class JsonWriter {
public:
    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    JsonWriter& key(std::string_view name);

    JsonWriter& string(std::string_view text);
    JsonWriter& integer(std::int64_t n);
    // A real keeps its fraction ("3.0"); infinities and nan are not JSON and become null.
    JsonWriter& real(double d);
    // A coordinate is an integer when it is whole, a real while it is between two.
    JsonWriter& coordinate(double d);
    JsonWriter& boolean(bool b);
    JsonWriter& null();

    const std::string& text() const { return out_; }

private:
    void _before_value();
    JsonWriter& _raw(std::string_view token);

    std::string out_;
    std::vector<bool> first_;  // per open container: nothing written into it yet
    bool after_key_ = false;
};

// The text as a quoted JSON string. Bytes that are not UTF-8 become U+FFFD, so the
// result is always UTF-8 even when a program read odd bytes from its input.
std::string json_quote(std::string_view text);

// The number text of a finite real that reads back to the same double.
std::string json_real(double d);

}  // namespace vok::cli
