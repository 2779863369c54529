#include "code/highlighting.h"

#include <QChar>
#include <QLatin1StringView>
#include <QStringList>
#include <algorithm>

#include "vok.h"

namespace {

constexpr std::array<TagInfo, TAG_COUNT> TAGS{{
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
    {Tag::kw_comment, "kw_comment", "#888888", true},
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

// The first and one-past-last positions of a line's trimmed text; equal when it is blank.
std::pair<int, int> trimmed_bounds(const QString& line) {
    int begin = 0;
    while (begin < line.size() && is_vok_space(code_point_at(line, begin))) {
        begin += code_point_length(line, begin);
    }
    int end = line.size();
    while (end > begin && is_vok_space(code_point_before(line, end))) {
        end -= code_point_before(line, end) > 0xFFFF ? 2 : 1;
    }
    return {begin, end};
}

struct Stretch {
    int start;
    int end;
};

// What comment removal drops from a text, read left to right: outside quotes a `←` drops
// itself and the rest, and a `^` drops itself up to the next `^`, inside quotes or not; a
// `^` with no later one stays. Inside quotes (opened by " or ') nothing is dropped until
// the same quote closes them.
std::vector<Stretch> comment_stretches(QStringView text) {
    std::vector<Stretch> stretches;
    // Most lines hold no comment mark; looking for one is much quicker than reading them.
    if (!text.contains(u'^') && !text.contains(u'←')) {
        return stretches;
    }
    char16_t quote = 0;
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'←') {
            stretches.push_back({i, static_cast<int>(text.size())});
            break;
        } else if (c == u'^') {
            const int close = static_cast<int>(text.indexOf(u'^', i + 1));
            if (close >= 0) {
                stretches.push_back({i, close + 1});
                i = close;
            }
        }
    }
    return stretches;
}

bool is_pop_mark(const QString& line) {
    const auto [begin, end] = trimmed_bounds(line);
    return QStringView(line).mid(begin, end - begin) == QLatin1StringView("{pop}");
}

// The comments of the inner lines [first, close) of a popup block, read as one text
// joined with line ends; a `←` among them also takes the closing mark's line.
void add_block_comments(const QStringList& lines, int first, int close, std::vector<TagSpan>& spans) {
    const QString joined = QStringList(lines.begin() + first, lines.begin() + close).join(u'\n');
    int line = first;
    int line_start = 0;
    bool to_block_end = false;
    for (const Stretch& stretch : comment_stretches(joined)) {
        to_block_end = joined.at(stretch.start) == u'←';
        while (line_start + lines[line].size() < stretch.start) {
            line_start += static_cast<int>(lines[line].size()) + 1;
            ++line;
        }
        for (int from = stretch.start;;) {
            const int line_end = line_start + static_cast<int>(lines[line].size());
            const int to = std::min(stretch.end, line_end);
            if (to > from) {
                spans.push_back({line + 1, from - line_start, to - from, Tag::kw_comment});
            }
            if (stretch.end <= line_end) {
                break;
            }
            line_start = line_end + 1;
            ++line;
            from = line_start;
        }
    }
    if (to_block_end && !lines[close].isEmpty()) {
        spans.push_back({close + 1, 0, static_cast<int>(lines[close].size()), Tag::kw_comment});
    }
}

// The trimmed text with every commented character turned into a blank, so that neither
// a keyword nor a quote inside a comment counts; positions stay those of the text.
QString without_comments(const QString& trimmed, int offset, const std::vector<TagSpan>& comments) {
    QString masked = trimmed;
    for (const TagSpan& comment : comments) {
        const int from = std::clamp(comment.start - offset, 0, static_cast<int>(masked.size()));
        const int to = std::clamp(comment.start + comment.length - offset, 0, static_cast<int>(masked.size()));
        for (int i = from; i < to; ++i) {
            masked[i] = u' ';
        }
    }
    return masked;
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

const std::array<TagInfo, TAG_COUNT>& highlight_tags() {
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

std::vector<TagSpan> line_comments(const QString& line, int line_no) {
    std::vector<TagSpan> spans;
    for (const Stretch& stretch : comment_stretches(line)) {
        spans.push_back({line_no, stretch.start, stretch.end - stretch.start, Tag::kw_comment});
    }
    return spans;
}

std::vector<TagSpan> comment_spans(const QStringList& lines) {
    std::vector<TagSpan> spans;
    // The entry line is never read for comments: nothing may follow /being/ on it.
    for (int i = 1; i < lines.size(); ++i) {
        if (!is_pop_mark(lines[i])) {
            const std::vector<TagSpan> own = line_comments(lines[i], i + 1);
            spans.insert(spans.end(), own.begin(), own.end());
            continue;
        }
        int close = i + 1;
        while (close < lines.size() && !is_pop_mark(lines[close])) {
            ++close;
        }
        // An unclosed block's opening line is dropped and the lines after it are ordinary.
        if (close < lines.size()) {
            add_block_comments(lines, i + 1, close, spans);
            i = close;
        }
    }
    return spans;
}

std::vector<TagSpan> highlight_line(const QString& line, int line_no, const std::vector<TagSpan>& comments) {
    std::vector<TagSpan> spans;
    const auto [begin, end] = trimmed_bounds(line);
    if (end <= begin) {
        return spans;
    }
    const QString trimmed = line.mid(begin, end - begin);
    const QString outside = comments.empty() ? trimmed : without_comments(trimmed, begin, comments);
    add_leading_command(line, outside, begin, line_no, spans);
    add_keywords(outside, begin, line_no, spans);
    for (const TagSpan& comment : comments) {
        const int start = std::min<int>(comment.start, line.size());
        const int length = std::min<int>(comment.start + comment.length, line.size()) - start;
        if (length > 0) {
            spans.push_back({line_no, start, length, Tag::kw_comment});
        }
    }
    sort_for_applying(spans);
    return spans;
}

std::vector<TagSpan> highlight_line(const QString& line, int line_no) {
    return highlight_line(line, line_no, line_comments(line, line_no));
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
    const std::vector<TagSpan> comments = comment_spans(lines);
    auto next_comment = comments.begin();
    for (int i = 0; i < lines.size(); ++i) {
        const int line_no = i + 1;
        const auto first_comment = next_comment;
        while (next_comment != comments.end() && next_comment->line == line_no) {
            ++next_comment;
        }
        if (err_lines.count(line_no) != 0) {
            spans.push_back({line_no, 0, static_cast<int>(lines[i].size()), Tag::kw_err});
            continue;
        }
        std::vector<TagSpan> line_spans = highlight_line(lines[i], line_no, {first_comment, next_comment});
        spans.insert(spans.end(), line_spans.begin(), line_spans.end());
    }
    return spans;
}

std::vector<TagRange> span_ranges(const QString& program, const std::vector<TagSpan>& spans) {
    std::vector<TagRange> ranges;
    ranges.reserve(spans.size());
    int line = 1;
    int line_start = 0;
    int line_end = static_cast<int>(program.indexOf(u'\n'));
    for (const TagSpan& span : spans) {
        while (line < span.line && line_end >= 0) {
            ++line;
            line_start = line_end + 1;
            line_end = static_cast<int>(program.indexOf(u'\n', line_start));
        }
        if (line != span.line) {
            break;
        }
        const int length = (line_end >= 0 ? line_end : static_cast<int>(program.size())) - line_start;
        const int start = std::min(span.start, length);
        const int end = std::min(span.start + span.length, length);
        if (start < end) {
            ranges.push_back({line_start + start, line_start + end, span.tag});
        }
    }
    std::stable_sort(ranges.begin(), ranges.end(), [](const TagRange& a, const TagRange& b) { return a.start < b.start; });
    return ranges;
}

std::optional<ColouringPass> colouring_pass(QString program) {
    program.replace(QChar::ParagraphSeparator, u'\n');
    if (is_blank(program)) {
        return std::nullopt;
    }
    std::vector<vok::Diag> errors = parse_diagnostics(program);
    std::vector<TagRange> ranges = span_ranges(program, highlight_text(program, unrecognised_lines(errors)));
    return ColouringPass{std::move(ranges), std::move(errors)};
}
