#pragma once
// Hints that hosts print after a diagnostic: the two slips a beginner makes most, typing
// Chinese punctuation where VOK wants its ASCII twin and leaving out the colon after a
// block head. They look only at the text of the line the diagnostic names.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"

namespace vok {

// "💡 第 <n> 行有中文标点「（」，VOK 只认英文标点「(」" when the line has one of （）“”‘’，：；
// in its code (not inside quoted text, not in a comment), naming the first; otherwise
// "💡 第 <n> 行的 if 后面要有冒号 :" (or for, or else) when the line is such a head without
// its colon; otherwise nothing.
std::optional<std::string> line_hint(int line, std::string_view line_text);

// The hint of every diagnostic, in the same order, the source split into lines once.
std::vector<std::optional<std::string>> diagnostic_hints(const std::vector<Diag>& errors, std::string_view source);

// The line with the Chinese punctuation of its code replaced by the ASCII twins; quoted
// text, the text between a pair of Chinese quotes and comments stay as they are.
std::string with_ascii_punctuation(std::string_view line_text);

}  // namespace vok
