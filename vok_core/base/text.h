#pragma once
// UTF-8 text helpers shared by the parser and the statements: Unicode-aware trimming,
// code point access and the ideograph test behind the Chinese-name messages.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vok {

// Decodes one code point at byte offset i and advances i; invalid bytes decode as U+FFFD.
char32_t next_code_point(std::string_view s, size_t& i);
void append_utf8(std::string& out, char32_t cp);
std::u32string to_u32(std::string_view s);
std::string to_utf8(std::u32string_view s);
size_t code_point_count(std::string_view s);
bool is_ascii(std::string_view s);
bool is_valid_utf8(std::string_view s);

// White space as the language sees it (every Unicode space, tab and line break).
bool is_space(char32_t cp);
std::string_view trim(std::string_view s);
std::string_view trim_left(std::string_view s);
std::string_view trim_right(std::string_view s);

// How many white-space characters a line starts with (a tab counts as one).
int leading_space_count(std::string_view line);

// True for U+4E00..U+9FA5, the ideographs that names may not contain.
bool is_cjk_ideograph(char32_t cp);
bool starts_with_ideograph(std::string_view s);
bool contains_ideograph(std::string_view s);

// Splits at every occurrence of sep (which must not be empty).
std::vector<std::string_view> split(std::string_view s, std::string_view sep);

// Full Unicode case mapping (root locale: ß becomes SS, İ becomes i̇) of a text of any
// length. The mapping engine counts in 32 bits, so the text is mapped in pieces of about
// `piece` bytes, cut only where the one mapping that looks at its neighbours (a final Σ)
// sees the same ones. Nothing when no such cut exists within `most` bytes (a text of
// gigabytes that is one run of Σ or apostrophes).
inline constexpr std::size_t CASE_PIECE_BYTES = std::size_t{1} << 20;
inline constexpr std::size_t CASE_PIECE_MOST = INT32_MAX;
std::optional<std::string> full_case_mapping(std::string_view text, bool upper, std::size_t piece = CASE_PIECE_BYTES,
                                             std::size_t most = CASE_PIECE_MOST);

// Lower-cases ASCII letters only; used for the case-blind keyword tests.
std::string ascii_lower(std::string_view s);

}  // namespace vok
