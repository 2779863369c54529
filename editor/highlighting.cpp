#include "highlighting.h"

#include <QChar>
#include <QLatin1StringView>
#include <QStringList>
#include <algorithm>

#include "vok.h"

namespace {

constexpr std::array<TagInfo, 13> TAGS{{
    {Tag::kw_entry, "kw_entry", "#4ec9b0"},
    {Tag::kw_bot, "kw_bot", "#c586c0"},
    {Tag::kw_item, "kw_item", "#b5cea8"},
    {Tag::kw_def, "kw_def", "#dcdcaa"},
    {Tag::kw_print, "kw_print", "#569cd6"},
    {Tag::kw_wait, "kw_wait", "#6a9955"},
    {Tag::kw_import, "kw_import", "#ce9178"},
    {Tag::kw_move, "kw_move", "#9cdcfe"},
    {Tag::kw_hide, "kw_hide", "#b5cea8"},
    {Tag::kw_show, "kw_show", "#4ec9b0"},
    {Tag::kw_ctrl, "kw_ctrl", "#c586c0"},
    {Tag::kw_str, "kw_str", "#ce9178"},
    {Tag::kw_err, "kw_err", "#f44747"},
}};

// The leading commands, tried in this order on the trimmed line. A length of 0 means
// "up to and including the line's first (", with `fallback` characters when it has none.
struct LeadingCommand {
    QLatin1StringView prefix;
    Tag tag;
    int length;
    int fallback;
};

constexpr std::array<LeadingCommand, 10> LEADING{{
    {QLatin1StringView("/being/"), Tag::kw_entry, 7, 0},
    {QLatin1StringView("/def/"), Tag::kw_def, 0, 6},
    {QLatin1StringView("def "), Tag::kw_def, 4, 0},
    {QLatin1StringView("/bot/"), Tag::kw_bot, 5, 0},
    {QLatin1StringView("/p/"), Tag::kw_item, 3, 0},
    {QLatin1StringView("/h/"), Tag::kw_hide, 3, 0},
    {QLatin1StringView("/L/"), Tag::kw_show, 3, 0},
    {QLatin1StringView("/sm/"), Tag::kw_move, 5, 0},
    {QLatin1StringView("sm:/m/"), Tag::kw_move, 5, 0},
    {QLatin1StringView("/m/"), Tag::kw_move, 3, 0},
}};

// Keywords are looked for in this many characters of a line's trimmed text. The editor
// draws every tag of a line each time it paints that line: a line of a hundred thousand
// keywords would hold the window for seconds at every paint, while a line this long
// already runs far past the edge of the editor.
constexpr qsizetype KEYWORD_COLUMNS = 10000;

struct Keyword {
    QLatin1StringView word;
    Tag tag;
};

constexpr std::array<Keyword, 7> KEYWORDS{{
    {QLatin1StringView("print"), Tag::kw_print},
    {QLatin1StringView("wait"), Tag::kw_wait},
    {QLatin1StringView("import"), Tag::kw_import},
    {QLatin1StringView("if"), Tag::kw_ctrl},
    {QLatin1StringView("for"), Tag::kw_ctrl},
    {QLatin1StringView("else"), Tag::kw_ctrl},
    {QLatin1StringView("str"), Tag::kw_str},
}};

// The code point that ends just before position i; a blank at the start of the text.
char32_t code_point_before(const QString& s, int i) {
    if (i <= 0) {
        return U' ';
    }
    const QChar c = s.at(i - 1);
    if (c.isLowSurrogate() && i >= 2 && s.at(i - 2).isHighSurrogate()) {
        return QChar::surrogateToUcs4(s.at(i - 2), c);
    }
    return c.unicode();
}

// The code point that starts at position i; a blank past the end of the text.
char32_t code_point_at(const QString& s, int i) {
    if (i >= s.size()) {
        return U' ';
    }
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
        return QChar::surrogateToUcs4(c, s.at(i + 1));
    }
    return c.unicode();
}

int code_point_length(const QString& s, int i) {
    return code_point_at(s, i) > 0xFFFF ? 2 : 1;
}

bool is_word_char(char32_t cp) {
    return cp == U'_' || QChar::isLetterOrNumber(cp);
}

// Counts the quotes of a text up to a position that only moves forward, so that the
// occurrences of a keyword, found left to right, cost one pass over the line together.
class QuoteCounter {
public:
    explicit QuoteCounter(const QString& text) : _text(text) {}

    // True when the text before `at` holds an even number of double quotes and an even
    // number of single quotes.
    bool outside_quotes_at(int at) {
        for (; _position < at; ++_position) {
            const QChar c = _text.at(_position);
            _double += c == u'"' ? 1 : 0;
            _single += c == u'\'' ? 1 : 0;
        }
        return _double % 2 == 0 && _single % 2 == 0;
    }

private:
    const QString& _text;
    int _position = 0;
    int _double = 0;
    int _single = 0;
};

// A keyword occurrence counts when it stands on its own and outside any quotes.
bool keyword_stands_alone(const QString& trimmed, int at, int length, QuoteCounter& quotes) {
    if (is_word_char(code_point_before(trimmed, at)) || is_word_char(code_point_at(trimmed, at + length))) {
        return false;
    }
    return quotes.outside_quotes_at(at);
}

// The leading command's tag, from `offset` in the line, if the trimmed text starts with one.
void add_leading_command(const QString& line, const QString& trimmed, int offset, int line_no,
                         std::vector<TagSpan>& spans) {
    for (const LeadingCommand& lead : LEADING) {
        if (!trimmed.startsWith(lead.prefix)) {
            continue;
        }
        int length = lead.length;
        if (length == 0) {
            const int paren = trimmed.indexOf(u'(');
            if (paren >= 0) {
                length = paren + 1;
            } else {
                // Counted in characters: an emoji right after /def/ is taken whole.
                length = lead.prefix.size();
                for (int n = lead.prefix.size(); n < lead.fallback && length < trimmed.size(); ++n) {
                    length += code_point_length(trimmed, length);
                }
                length = std::max<int>(length, lead.fallback);
            }
        }
        length = std::min<int>(length, line.size() - offset);
        spans.push_back({line_no, offset, length, lead.tag});
        return;
    }
}

void add_keywords(const QString& trimmed, int offset, int line_no, std::vector<TagSpan>& spans) {
    const QStringView searched = QStringView(trimmed).left(KEYWORD_COLUMNS);
    for (const Keyword& keyword : KEYWORDS) {
        const int length = keyword.word.size();
        QuoteCounter quotes(trimmed);
        for (int at = searched.indexOf(keyword.word); at >= 0; at = searched.indexOf(keyword.word, at + length)) {
            if (keyword_stands_alone(trimmed, at, length, quotes)) {
                spans.push_back({line_no, offset + at, length, keyword.tag});
            }
        }
    }
}

void sort_for_applying(std::vector<TagSpan>& spans) {
    std::stable_sort(spans.begin(), spans.end(), [](const TagSpan& a, const TagSpan& b) {
        if (a.line != b.line) {
            return a.line < b.line;
        }
        if (a.tag != b.tag) {
            return a.tag < b.tag;
        }
        return a.start < b.start;
    });
}

}  // namespace

const std::array<TagInfo, 13>& highlight_tags() {
    return TAGS;
}

const TagInfo& tag_info(Tag tag) {
    return TAGS[static_cast<size_t>(tag)];
}

bool is_vok_space(char32_t cp) {
    // Python-style white space: Qt's spaces plus the four information separators.
    return QChar::isSpace(cp) || (cp >= 0x1c && cp <= 0x1f);
}

bool is_blank(const QString& text) {
    for (int i = 0; i < text.size(); i += code_point_length(text, i)) {
        if (!is_vok_space(code_point_at(text, i))) {
            return false;
        }
    }
    return true;
}

std::vector<TagSpan> highlight_line(const QString& line, int line_no) {
    std::vector<TagSpan> spans;
    int begin = 0;
    while (begin < line.size() && is_vok_space(code_point_at(line, begin))) {
        begin += code_point_length(line, begin);
    }
    int end = line.size();
    while (end > begin && is_vok_space(code_point_before(line, end))) {
        end -= code_point_before(line, end) > 0xFFFF ? 2 : 1;
    }
    if (end <= begin) {
        return spans;
    }
    const QString trimmed = line.mid(begin, end - begin);
    add_leading_command(line, trimmed, begin, line_no, spans);
    add_keywords(trimmed, begin, line_no, spans);
    sort_for_applying(spans);
    return spans;
}

std::set<int> unrecognised_lines(const std::vector<vok::Diag>& errors) {
    static const std::string marker = "无法识别";
    std::set<int> lines;
    for (const vok::Diag& diag : errors) {
        if (diag.line > 0 && diag.message.find(marker) != std::string::npos) {
            lines.insert(diag.line);
        }
    }
    return lines;
}

std::vector<vok::Diag> parse_diagnostics(const QString& program) {
    try {
        const QByteArray utf8 = program.toUtf8();
        return vok::parse(std::string_view(utf8.constData(), utf8.size())).errors;
    } catch (...) {
        // A parser failure only costs the marked lines; the keyword colours still come.
        return {};
    }
}

std::set<int> lines_marked_by_parse(const QString& program) {
    return unrecognised_lines(parse_diagnostics(program));
}

std::vector<TagSpan> highlight_text(const QString& program, const std::set<int>& err_lines) {
    std::vector<TagSpan> spans;
    const QStringList lines = program.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const int line_no = i + 1;
        if (err_lines.count(line_no) != 0) {
            spans.push_back({line_no, 0, static_cast<int>(lines[i].size()), Tag::kw_err});
            continue;
        }
        std::vector<TagSpan> line_spans = highlight_line(lines[i], line_no);
        spans.insert(spans.end(), line_spans.begin(), line_spans.end());
    }
    return spans;
}
