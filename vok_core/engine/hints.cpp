// Hints after a diagnostic: Chinese punctuation in a line's code, a block head without
// its colon, and the rewrite of that punctuation into ASCII.

#include "hints.h"

#include <array>
#include <utility>

#include "engine/parser.h"
#include "base/text.h"

namespace vok {
namespace {

struct Twin {
    char32_t wide;
    char ascii;
};

constexpr std::array<Twin, 9> TWINS = {{
    {U'（', '('}, {U'）', ')'}, {U'“', '"'}, {U'”', '"'}, {U'‘', '\''},
    {U'’', '\''}, {U'，', ','}, {U'：', ':'}, {U'；', ';'},
}};

std::optional<char> ascii_twin(char32_t cp) {
    for (const Twin& twin : TWINS) {
        if (twin.wide == cp) {
            return twin.ascii;
        }
    }
    return std::nullopt;
}

// A Chinese quote mark written where an ASCII one belongs ends at its closing twin, at
// another opening mark (input methods that do not alternate) or at the ASCII quote.
bool closes_wide_quote(char32_t open, char32_t cp) {
    if (open == U'“') {
        return cp == U'”' || cp == U'“' || cp == U'"';
    }
    return cp == U'’' || cp == U'‘' || cp == U'\'';
}

// Calls `on_code(begin, end, cp)` for every character of the line's code, read as the
// comment removal reads it: ASCII-quoted text and comments are passed over. Chinese quote
// marks are code, but the text between a pair of them is text and is passed over too.
template <typename OnCode>
void for_each_code_char(std::string_view line, OnCode&& on_code) {
    char32_t quote = 0;
    for (size_t i = 0; i < line.size();) {
        const size_t begin = i;
        const char32_t cp = next_code_point(line, i);
        if (quote == U'"' || quote == U'\'') {
            quote = cp == quote ? 0 : quote;
        } else if (quote != 0) {
            if (closes_wide_quote(quote, cp)) {
                quote = 0;
                on_code(begin, i, cp);
            }
        } else if (cp == U'"' || cp == U'\'') {
            quote = cp;
        } else if (cp == U'←') {
            return;
        } else if (cp == U'^' && line.find('^', i) != std::string_view::npos) {
            i = line.find('^', i) + 1;
        } else {
            if (cp == U'“' || cp == U'‘') {
                quote = cp;
            }
            on_code(begin, i, cp);
        }
    }
}

// The first Chinese punctuation mark of the line's code, with its ASCII twin.
std::optional<std::pair<char32_t, char>> first_wide_mark(std::string_view line) {
    std::optional<std::pair<char32_t, char>> found;
    for_each_code_char(line, [&found](size_t, size_t, char32_t cp) {
        if (!found) {
            if (auto twin = ascii_twin(cp)) {
                found = std::make_pair(cp, *twin);
            }
        }
    });
    return found;
}

bool space_or_paren_after(std::string_view code, std::string_view word) {
    if (!code.starts_with(word)) {
        return false;
    }
    size_t at = word.size();
    if (at == code.size()) {
        return false;
    }
    const char32_t next = next_code_point(code, at);
    return next == U'(' || is_space(next);
}

// The head word of a block head written without its final colon: `if <cond>`,
// `for <cond>` (the counted `for(n)` may leave the colon out) or a bare `else`.
std::optional<std::string_view> head_without_colon(std::string_view code) {
    if (code.empty() || code.back() == ':') {
        return std::nullopt;
    }
    if (space_or_paren_after(code, "if")) {
        return "if";
    }
    if (space_or_paren_after(code, "for") && !trim(code.substr(3)).starts_with('(')) {
        return "for";
    }
    if (code == "else") {
        return "else";
    }
    return std::nullopt;
}

// Popup tags hold their texts without quotes, so Chinese punctuation there is text.
bool holds_popup_text(std::string_view code) {
    return code.find("{pop}") != std::string_view::npos || code.starts_with('<');
}

std::string line_prefix(int line) { return "💡 第 " + std::to_string(line) + " 行"; }

std::string without_feff(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t begin = i;
        if (next_code_point(text, i) != 0xFEFF) {
            out.append(text.substr(begin, i - begin));
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> line_hint(int line, std::string_view line_text) {
    if (line <= 0) {
        return std::nullopt;
    }
    const std::string stripped = _strip_inline_comments(line_text);
    const std::string_view code = trim(stripped);
    if (holds_popup_text(code)) {
        return std::nullopt;
    }
    if (auto mark = first_wide_mark(line_text)) {
        std::string wide;
        append_utf8(wide, mark->first);
        return line_prefix(line) + "有中文标点「" + wide + "」，VOK 只认英文标点「" + std::string(1, mark->second) +
               "」";
    }
    if (auto head = head_without_colon(code)) {
        return line_prefix(line) + "的 " + std::string(*head) + " 后面要有冒号 :";
    }
    return std::nullopt;
}

std::vector<std::optional<std::string>> diagnostic_hints(const std::vector<Diag>& errors, std::string_view source) {
    std::vector<std::optional<std::string>> hints;
    hints.reserve(errors.size());
    if (errors.empty()) {
        return hints;
    }
    // Lines as the parser numbers them: split at line feeds, U+FEFF left out.
    const std::vector<std::string_view> lines = split(source, "\n");
    for (const Diag& diag : errors) {
        if (diag.line <= 0 || static_cast<size_t>(diag.line) > lines.size()) {
            hints.emplace_back();
            continue;
        }
        const std::string_view text = lines[static_cast<size_t>(diag.line) - 1];
        hints.push_back(text.find("\xEF\xBB\xBF") == std::string_view::npos ? line_hint(diag.line, text)
                                                                            : line_hint(diag.line, without_feff(text)));
    }
    return hints;
}

std::string with_ascii_punctuation(std::string_view line_text) {
    std::string out;
    out.reserve(line_text.size());
    size_t copied = 0;
    for_each_code_char(line_text, [&](size_t begin, size_t end, char32_t cp) {
        if (auto twin = ascii_twin(cp)) {
            out.append(line_text.substr(copied, begin - copied));
            out.push_back(*twin);
            copied = end;
        }
    });
    out.append(line_text.substr(copied));
    return out;
}

}  // namespace vok
