// The colouring pass as a table: program line -> which tag covers which characters.
// No QApplication: the pass is plain logic over text.

#include <QtTest>

#include "code/highlighting.h"
#include "engine/parser.h"

namespace {

// "kw_print[0,5) kw_str[6,9)": each span as its tag and its half-open column range.
QString render(const std::vector<TagSpan>& spans) {
    // Gives each span as its tag name and half-open column range, in the order the vector holds
    // them, not sorted by column. A space joins the parts, so an empty vector gives "", which is
    // what the rows without tags expect.
    QStringList parts;
    for (const TagSpan& span : spans) {
        parts << QStringLiteral("%1[%2,%3)")
                     .arg(QString::fromLatin1(tag_info(span.tag).name))
                     .arg(span.start)
                     .arg(span.start + span.length);
    }
    return parts.join(QLatin1Char(' '));
}

// Works like render, but puts the span's line number in front, e.g. "2:kw_err[0,15)". This is
// needed when highlight_text returns spans from several program lines in one vector.
QString render_lines(const std::vector<TagSpan>& spans) {
    QStringList parts;
    for (const TagSpan& span : spans) {
        parts << QStringLiteral("%1:%2[%3,%4)")
                     .arg(span.line)
                     .arg(QString::fromLatin1(tag_info(span.tag).name))
                     .arg(span.start)
                     .arg(span.start + span.length);
    }
    return parts.join(QLatin1Char(' '));
}

}  // namespace

// Each slot ending in _data fills a table of named rows, and QtTest runs the slot of the same name
// without _data once per row. The slots read the row's columns with QFETCH, by the names and types
// given to addColumn.
class TestHighlighting : public QObject {
    Q_OBJECT

private slots:
    void tags_in_priority_order();
    void line_data();
    void line();
    void err_lines_take_the_whole_line();
    void comments_in_a_program_data();
    void comments_in_a_program();
    void comments_are_what_the_parser_strips_data();
    void comments_are_what_the_parser_strips();
    void unrecognised_lines_data();
    void unrecognised_lines();
    void parse_marks_only_unrecognisable_lines_data();
    void parse_marks_only_unrecognisable_lines();
    void blank_text_data();
    void blank_text();
    void long_lines_data();
    void long_lines();
};

// Compares the whole tag table as name:colour pairs, in the order highlight_tags returns it. Any
// added, renamed, moved or recoloured tag fails here. Some colours repeat, such as kw_item and
// kw_hide, so a colour alone does not tell two tags apart.
void TestHighlighting::tags_in_priority_order() {
    const QStringList expected{
        "kw_entry:#4ec9b0", "kw_bot:#c586c0",    "kw_item:#b5cea8", "kw_def:#dcdcaa",  "kw_print:#569cd6",
        "kw_wait:#6a9955",  "kw_import:#ce9178", "kw_move:#9cdcfe", "kw_hide:#b5cea8", "kw_show:#4ec9b0",
        "kw_ctrl:#c586c0",  "kw_str:#ce9178",    "kw_err:#f44747",  "kw_comment:#888888",
    };
    QStringList actual;
    for (const TagInfo& info : highlight_tags()) {
        actual << QStringLiteral("%1:%2").arg(QString::fromLatin1(info.name), QString::fromLatin1(info.colour));
    }
    QCOMPARE(actual, expected);
}

// Each row gives one line of text and the render() string that highlight_line must produce for it.
// An empty tags string means no spans at all.
void TestHighlighting::line_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tags");

    // Leading commands.
    QTest::addRow("entry") << "/being/"
                           << "kw_entry[0,7)";
    // The span runs up to and including the first paren: "/def/(" is six columns, "/def/hi(" is
    // eight. With no paren it covers the first six columns, as in "/def/a", and "/def/" alone is
    // cut to its five columns.
    QTest::addRow("def up to the first paren") << "/def/(A)#"
                                               << "kw_def[0,6)";
    QTest::addRow("def with a name before the paren") << "/def/hi(a)#print(a)"
                                                      << "kw_def[0,8) kw_print[11,16)";
    QTest::addRow("def without a paren takes six") << "/def/abc"
                                                   << "kw_def[0,6)";
    QTest::addRow("def alone stops at the line end") << "/def/"
                                                     << "kw_def[0,5)";
    // As a call, def covers "def " with its trailing blank, four columns. "define" has no blank
    // after def, so it gets nothing.
    QTest::addRow("def call") << "def A /v=1"
                              << "kw_def[0,4)";
    QTest::addRow("def without the blank is nothing") << "define"
                                                      << "";
    QTest::addRow("button") << "/bot/A/txt/\"A\"/x=0/y=0"
                            << "kw_bot[0,5)";
    // Leading commands keep their width and move with the indentation: four spaces start /bot/ at
    // column 4, and a tab starts it at column 1.
    QTest::addRow("indented button") << "    /bot/A/txt/\"A\"/x=0/y=0"
                                     << "kw_bot[4,9)";
    QTest::addRow("tab-indented button") << "\t/bot/A"
                                         << "kw_bot[1,6)";
    QTest::addRow("item") << "/p/A/txt/\"A\"/x=0/y=0"
                          << "kw_item[0,3)";
    QTest::addRow("hide") << "/h/A/h/"
                          << "kw_hide[0,3)";
    QTest::addRow("show") << "/L/A/L/"
                          << "kw_show[0,3)";
    QTest::addRow("show is upper case only") << "/l/A/l/"
                                             << "";
    // Both the short and the long slide form get five columns: "/sm/A" and "sm:/m". A jump gets
    // three, "/m/".
    QTest::addRow("slide") << "/sm/A/x=0/y=0"
                           << "kw_move[0,5)";
    QTest::addRow("slide, long form") << "sm:/m/A/x=0/y=0"
                                      << "kw_move[0,5)";
    QTest::addRow("jump") << "/m/A/x=0/y=0"
                          << "kw_move[0,3)";

    // Keywords.
    QTest::addRow("print and str") << "print(str A)"
                                   << "kw_print[0,5) kw_str[6,9)";
    QTest::addRow("print with a text") << "print(\"A\")"
                                       << "kw_print[0,5)";
    // A keyword inside a quoted text, whether the quotes are single or double, is not tagged.
    // After the quote closes, matching starts again, so the str in "print(\"a\") str" sits at 11.
    QTest::addRow("str between double quotes") << "print(\"str\")"
                                               << "kw_print[0,5)";
    QTest::addRow("str between single quotes") << "print('str')"
                                               << "kw_print[0,5)";
    QTest::addRow("after a closed quote") << "print(\"a\") str"
                                          << "kw_print[0,5) kw_str[11,14)";
    QTest::addRow("wait") << "wait(1)"
                          << "kw_wait[0,4)";
    QTest::addRow("import") << "import sm"
                            << "kw_import[0,6)";
    QTest::addRow("if") << "if A:"
                        << "kw_ctrl[0,2)";
    QTest::addRow("for") << "for A:"
                         << "kw_ctrl[0,3)";
    QTest::addRow("else") << "else:"
                          << "kw_ctrl[0,4)";
    QTest::addRow("every occurrence") << "print print"
                                      << "kw_print[0,5) kw_print[6,11)";
    // The expected string lists print before ctrl, even though "if" comes first in the line. The
    // comparison therefore holds the vector's own order, not the column order.
    QTest::addRow("keyword order decides nothing visible") << "if x: print(str y)"
                                                           << "kw_print[6,11) kw_ctrl[0,2) kw_str[12,15)";
    // A keyword must not touch a letter, digit, underscore or Chinese character on either side.
    // Punctuation such as parentheses does not block a match.
    QTest::addRow("letter after") << "printx"
                                  << "";
    QTest::addRow("letter before") << "xprint"
                                   << "";
    QTest::addRow("digit after") << "print2"
                                 << "";
    QTest::addRow("underscore before") << "_print"
                                       << "";
    QTest::addRow("Chinese after") << "print你好"
                                   << "";
    QTest::addRow("Chinese before") << "打印print"
                                    << "";
    QTest::addRow("punctuation around") << "(print)"
                                        << "kw_print[1,6)";
    QTest::addRow("inside a longer word") << "forever"
                                          << "";
    QTest::addRow("indented keyword") << "    print(\"x\")c=32"
                                      << "kw_print[4,9)";
    // Columns count UTF-16 code units. The ideographic space is one unit, so print starts at 1.
    // The emoji is a surrogate pair of two units, so print starts at 2.
    QTest::addRow("ideographic space indents") << QString::fromUtf8("\u3000print") << "kw_print[1,6)";
    QTest::addRow("emoji before counts as a blank") << QString::fromUtf8("😀print") << "kw_print[2,7)";
    // The "print" inside the button's quoted txt stays untagged. The "if" after the closing quote
    // is tagged at 27.
    QTest::addRow("leading command and keyword") << "/bot/A/txt/\"print\"/x=0/y=0 if"
                                                 << "kw_bot[0,5) kw_ctrl[27,29)";

    // Lines without tags.
    QTest::addRow("empty") << ""
                           << "";
    QTest::addRow("blanks") << "    "
                            << "";

    // Comments: dim, and what they hold is no keyword.
    QTest::addRow("comment text") << "^欢迎使用VOK^"
                                  << "kw_comment[0,9)";
    QTest::addRow("keywords inside a caret comment") << "print(\"a\") ^if wait^"
                                                     << "kw_print[0,5) kw_comment[11,20)";
    // The arrow starts a comment that runs to the end of the line: from column 8, ten units to 18.
    QTest::addRow("arrow comment to the line end") << "wait(1) ← print it"
                                                   << "kw_wait[0,4) kw_comment[8,18)";
    QTest::addRow("arrow right after a keyword") << "print←x"
                                                 << "kw_print[0,5) kw_comment[5,7)";
    // Comment spans come after the keyword spans in the vector, even when they lie earlier in the
    // line.
    QTest::addRow("two caret comments") << "^a^ print ^b^"
                                        << "kw_print[4,9) kw_comment[0,3) kw_comment[10,13)";
    QTest::addRow("indented caret comment") << "    ^print^ wait(1)"
                                            << "kw_wait[12,16) kw_comment[4,11)";
    QTest::addRow("caret inside double quotes opens nothing") << "print(\"^\") if"
                                                              << "kw_print[0,5) kw_ctrl[11,13)";
    QTest::addRow("caret inside single quotes opens nothing") << "print('^') ^if^"
                                                              << "kw_print[0,5) kw_comment[11,15)";
    QTest::addRow("arrow inside quotes ends nothing") << "print(\"←\") wait"
                                                      << "kw_print[0,5) kw_wait[11,15)";
    QTest::addRow("a lone caret is a character") << "print ^ str"
                                                 << "kw_print[0,5) kw_str[8,11)";
    // The closing mark is the next caret, inside quotes or not, and a quote in the
    // comment opens nothing: the print after it is outside quotes.
    QTest::addRow("caret comment closing inside a quote") << "x = 1 ^note \"x^ print"
                                                          << "kw_print[16,21) kw_comment[6,15)";
    // Once a comment comes first, the /bot/ after it is no longer at the line start, so it gets no
    // kw_bot span.
    QTest::addRow("comment before a leading command") << "^a^/bot/A"
                                                      << "kw_comment[0,3)";
    // The paren at 7 sits inside the comment, so def runs on to the first paren outside it, at 11.
    // That makes kw_def [0,12), which overlaps the comment span [6,11).
    QTest::addRow("def runs to the first paren outside comments") << "/def/ ^(a)^(b)"
                                                                  << "kw_def[0,12) kw_comment[6,11)";
}

void TestHighlighting::line() {
    QFETCH(QString, text);
    QFETCH(QString, tags);
    QCOMPARE(render(highlight_line(text, 1)), tags);
}

void TestHighlighting::err_lines_take_the_whole_line() {
    const QString program = QStringLiteral("/being/\n  /bot/A/what/x\nprint(\"a\")");
    QCOMPARE(render_lines(highlight_text(program, {2})),
             QStringLiteral("1:kw_entry[0,7) 2:kw_err[0,15) 3:kw_print[0,5)"));
    QCOMPARE(render_lines(highlight_text(program, {})),
             QStringLiteral("1:kw_entry[0,7) 2:kw_bot[2,7) 3:kw_print[0,5)"));
}

// Each row is a whole program, the lines to mark as errors, and the render_lines() result for
// them.
void TestHighlighting::comments_in_a_program_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QList<int>>("err_lines");
    QTest::addColumn<QString>("tags");

    QTest::addRow("the entry line has no comments") << "/being/ ^a^\nprint ^b^" << QList<int>{}
                                                    << "1:kw_entry[0,7) 2:kw_print[0,5) 2:kw_comment[6,9)";
    QTest::addRow("a red line is only red") << "/being/\n/bot/A/what/x ^c^" << QList<int>{2}
                                            << "1:kw_entry[0,7) 2:kw_err[0,17)";
    // The inner lines of a popup block are one text to the parser.
    QTest::addRow("caret comment across popup lines")
        << "/being/\n{pop}\n<ti>a^x\nprint^<ti>\n{pop}" << QList<int>{}
        << "1:kw_entry[0,7) 3:kw_comment[5,7) 4:kw_comment[0,6)";
    QTest::addRow("arrow dims the rest of a popup block")
        << "/being/\n{pop}\n<ti>a<ti>← b\n<txt>if<txt>\n  {pop}\nprint" << QList<int>{}
        << "1:kw_entry[0,7) 3:kw_comment[9,12) 4:kw_comment[0,12) 5:kw_comment[0,7) 6:kw_print[0,5)";
    QTest::addRow("an unclosed popup mark joins nothing") << "/being/\n{pop}\nprint ^a\n^" << QList<int>{}
                                                          << "1:kw_entry[0,7) 3:kw_print[0,5)";
}

void TestHighlighting::comments_in_a_program() {
    QFETCH(QString, program);
    QFETCH(QList<int>, err_lines);
    QFETCH(QString, tags);
    // Turns the row's list into the container highlight_text takes, by its begin and end
    // iterators.
    QCOMPARE(render_lines(highlight_text(program, {err_lines.begin(), err_lines.end()})), tags);
}

// These rows have no expected column, because the parser's own stripping gives the expected text.
void TestHighlighting::comments_are_what_the_parser_strips_data() {
    QTest::addColumn<QString>("line");
    QTest::addRow("caret pair") << "print(\"a\") ^note^ wait(1)";
    QTest::addRow("arrow") << "a = 1 ← 说明 ^x^";
    QTest::addRow("caret closing inside a quote") << "print(\"a^b\") ^c \"d^ e\"";
    QTest::addRow("quotes of both kinds") << "print('\"^') ^\"^ \"←\" ←'";
    QTest::addRow("unclosed quote") << "print(\"^a^ ← b";
    QTest::addRow("three carets") << "a ^b^ c ^ d";
    QTest::addRow("caret then arrow") << "a ^b ← c^ d ← e";
}

// Dropping the comment spans from a line leaves the text the parser reads.
void TestHighlighting::comments_are_what_the_parser_strips() {
    QFETCH(QString, line);
    QString kept = line;
    // Removing spans from the last to the first means each removal leaves the start columns of the
    // earlier spans valid. This holds as long as line_comments returns them in ascending order.
    const std::vector<TagSpan> comments = line_comments(line, 2);
    for (auto it = comments.rbegin(); it != comments.rend(); ++it) {
        kept.remove(it->start, it->length);
    }
    // The comparison below expects no trailing blanks. For example, "a = 1 ← 说明 ^x^" loses
    // [6,end), which leaves "a = 1 ", and that is chopped to "a = 1".
    while (!kept.isEmpty() && kept.back().isSpace()) {
        kept.chop(1);
    }
    // Both sides go through std::string, so the parser sees the line as UTF-8 bytes, while
    // line_comments counted UTF-16 units.
    QCOMPARE(kept, QString::fromStdString(vok::_strip_inline_comments(line.toStdString())));
}

// Only the first row is expected to be marked. The last two carry a phrase that the marked message
// also contains, but their lines are -1 and 0, and neither is marked.
void TestHighlighting::unrecognised_lines_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("marked");

    QTest::addRow("unrecognisable attribute")
        << 3 << "Syntax noise detected. 检测到语法噪音（多余的符号）。 无法识别的按钮属性" << true;
    QTest::addRow("other messages") << 3 << "Syntax noise detected. 检测到语法噪音（多余的符号）。 看不懂" << false;
    QTest::addRow("no line") << -1 << "无法识别" << false;
    QTest::addRow("line zero") << 0 << "无法识别" << false;
}

void TestHighlighting::unrecognised_lines() {
    QFETCH(int, line);
    QFETCH(QString, message);
    QFETCH(bool, marked);
    // Passes a single (line, message) pair. The returned set must then hold exactly that line or
    // be empty.
    const std::set<int> lines = ::unrecognised_lines({{line, message.toStdString()}});
    QCOMPARE(lines.count(line) == 1, marked);
    QCOMPARE(lines.size(), marked ? size_t{1} : size_t{0});
}

void TestHighlighting::parse_marks_only_unrecognisable_lines_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QList<int>>("marked");

    QTest::addRow("clean program") << "/being/\nprint(\"a\")" << QList<int>{};
    // The missing entry line is an error, but not an unrecognisable one.
    QTest::addRow("no entry line") << "print(\"no entry line\")" << QList<int>{};
    // A line that no statement form matches keeps its ordinary colours.
    QTest::addRow("no statement") << "/being/\nthis is no statement" << QList<int>{};
    QTest::addRow("unknown button attribute") << "/being/\n/bot/A/txt/\"A\"/zz=1/x=0/y=0" << QList<int>{2};
    QTest::addRow("only the bad button of two")
        << "/being/\n/bot/A/txt/\"A\"/x=0/y=0\n/bot/B/txt/\"B\"/zz=1/x=0/y=0" << QList<int>{3};
}

void TestHighlighting::parse_marks_only_unrecognisable_lines() {
    QFETCH(QString, program);
    QFETCH(QList<int>, marked);
    // The std::set is iterated in ascending order, so the list compares against the rows' lists in
    // that order.
    const std::set<int> lines = lines_marked_by_parse(program);
    QCOMPARE(QList<int>(lines.begin(), lines.end()), marked);
}

// Blank means nothing but whitespace: spaces, tabs, line ends and the ideographic space all count,
// and the empty string is blank too.
void TestHighlighting::blank_text_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("blank");
    QTest::addRow("empty") << "" << true;
    QTest::addRow("blanks and line ends") << " \n\t \n" << true;
    QTest::addRow("ideographic space") << QString::fromUtf8("\u3000") << true;
    QTest::addRow("a letter") << "  a " << false;
}

void TestHighlighting::blank_text() {
    QFETCH(QString, text);
    QFETCH(bool, blank);
    QCOMPARE(is_blank(text), blank);
}

// `unit` written `times` times between a head and a tail.
QString repeated(const QString& head, const QString& unit, int times, const QString& tail) {
    // Reserving once keeps 100,000 appends from growing the string again and again. For example, 7
    // + 7 × 100,000 + 2 units for the keyword row.
    QString text = head;
    text.reserve(head.size() + unit.size() * times + tail.size());
    for (int i = 0; i < times; ++i) {
        text += unit;
    }
    return text + tail;
}

// Each row gives the expected span count, the first two spans and the last span, as render()
// strings. One-span rows repeat the same span in both columns.
void TestHighlighting::long_lines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");  // the first two spans
    QTest::addColumn<QString>("last");

    // wait is still found at column 500,000, so leading blanks do not put a keyword out of reach,
    // unlike the dot rows below.
    QTest::addRow("500,000 blanks, then wait") << QString(500000, u' ') + QStringLiteral("wait(1)") << 1
                                               << "kw_wait[500000,500004)"
                                               << "kw_wait[500000,500004)";
    QTest::addRow("500,000 blanks alone") << QString(500000, u' ') << 0 << "" << "";
    // print(" then 100,000 times " str ": every str stands between closed quotes, the
    // k-th (from 0) at 9 + 7k; keywords count within the first 10,000 characters, so the
    // last is the 1427th at 9991, and the next, at 9998, would end past them.
    QTest::addRow("100,000 keywords outside quotes")
        << repeated(QStringLiteral("print(\""), QStringLiteral("\" str \""), 100000, QStringLiteral("\")")) << 1428
        << "kw_print[0,5) kw_str[9,12)"
        << "kw_str[9991,9994)";
    // 9,995 dots and a blank put wait at [9996,10000), ending exactly at the 10,000th unit, so it
    // is tagged. One more dot would end it at 10,001, and it gets nothing.
    QTest::addRow("a keyword ending at the 10,000th character")
        << QString(9995, u'.') + QStringLiteral(" wait") << 1 << "kw_wait[9996,10000)"
        << "kw_wait[9996,10000)";
    QTest::addRow("a keyword ending one character later") << QString(9996, u'.') + QStringLiteral(" wait") << 0
                                                           << "" << "";
    // The double quote never closes, so every str after it is quoted and only print is tagged. In
    // the next row, the closed "a" is followed by a lone single quote, which leaves the rest of
    // the line inside quotes the same way.
    QTest::addRow("100,000 keywords inside one double quote")
        << repeated(QStringLiteral("print(\""), QStringLiteral(" str"), 100000, QString()) << 1 << "kw_print[0,5)"
        << "kw_print[0,5)";
    QTest::addRow("100,000 keywords after an open single quote")
        << repeated(QStringLiteral("print(\"a\" '"), QStringLiteral(" str"), 100000, QString()) << 1
        << "kw_print[0,5)"
        << "kw_print[0,5)";
}

// The count is checked first. Rows that expect none stop there, because there is no first or last
// span to render.
void TestHighlighting::long_lines() {
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, last);
    const std::vector<TagSpan> spans = highlight_line(text, 1);
    QCOMPARE(static_cast<int>(spans.size()), count);
    if (count == 0) {
        return;
    }
    // Takes at most the first two spans, so a one-span result does not read past the end.
    QCOMPARE(render({spans.begin(), spans.begin() + std::min<size_t>(2, spans.size())}), first);
    QCOMPARE(render({spans.back()}), last);
}

// Builds main without a QApplication, since the pass needs no event loop or GUI.
QTEST_APPLESS_MAIN(TestHighlighting)
#include "tst_highlighting.moc"
