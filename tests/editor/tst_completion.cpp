// The completion word source as a table: text left of the insertion point -> the rows
// the popup offers, and what accepting a row does. No QApplication needed.

#include <QtTest>

#include "code/completion.h"

namespace {

QStringList codes(const std::vector<Suggestion>& rows) {
    QStringList result;
    for (const Suggestion& row : rows) {
        result << row.code;
    }
    return result;
}

}  // namespace

class TestCompletion : public QObject {
    Q_OBJECT

private slots:
    void statement_table();
    void key_names_in_order();
    void row_text();
    void check_data();
    void check();
    void key_rows_carry_their_description();
    void edit_data();
    void edit();
};

// statement_suggestions() returns one fixed table, and its order is also the order of filtered
// rows: typing "i" offers import sm, import slowmove, if A: in that order. The three description
// checks pin the first entry, index 5 and the last entry.
void TestCompletion::statement_table() {
    const QStringList expected{
        "/being/",
        "/bot/A/txt/\"A\"/x=0/y=0",
        "/p/A/txt/\"A\"/x=0/y=0",
        "/def/(A)#",
        "/h/A/h/",
        "/L/A/L/",
        "/m/A/x=0/y=0",
        "/sm/A/x=0/y=0",
        "print(\"A\")",
        "print(str A)",
        "wait(1)",
        "import sm",
        "import slowmove",
        "def A /v=1",
        "if A:",
        "for A:",
        "else:",
        "str A",
    };
    // codes() drops the descriptions, so this compares only the order and content of the code
    // strings.
    QCOMPARE(codes(statement_suggestions()), expected);
    QCOMPARE(statement_suggestions().front().description, QStringLiteral("程序入口"));
    QCOMPARE(statement_suggestions()[5].description, QStringLiteral("显示（L 必须大写）"));
    QCOMPARE(statement_suggestions().back().description, QStringLiteral("转字符串"));
}

// key( rows follow exactly this order. Typing "key(" with nothing after it gives one row per name,
// 19 rows, as the "key with nothing typed" case in check_data lists.
void TestCompletion::key_names_in_order() {
    const QStringList expected{"w",    "a",    "s",     "d",  "上",   "下",    "左",     "右",     "空格", "回车",
                               "上档", "Left", "Right", "Up", "Down", "space", "Return", "Escape", "Tab"};
    QCOMPARE(key_names(), expected);
}

// The row text is the code, four spaces, a middle dot, a space and then the description.
void TestCompletion::row_text() {
    QCOMPARE(suggestion_row_text({QStringLiteral("wait(1)"), QStringLiteral("等待")}),
             QStringLiteral("wait(1)    · 等待"));
}

// Each row gives the text left of the insertion point, then whether the popup shows, the typed
// prefix, and the matching codes in order. Slash templates match without regard to case ("/l"
// finds "/L/A/L/"). The prefix is only the trailing word ("x = 1; pr" gives "pr", and leading
// spaces are dropped). A word that equals a whole template hides the popup, yet "else" still
// offers "else:". After "key(" the typed part matches key names with case respected.
void TestCompletion::check_data() {
    QTest::addColumn<QString>("before_cursor");
    QTest::addColumn<bool>("show");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("rows");

    QTest::addRow("slash b") << "/b" << true << "/b" << QStringList{"/being/", "/bot/A/txt/\"A\"/x=0/y=0"};
    QTest::addRow("slash L") << "/L" << true << "/L" << QStringList{"/L/A/L/"};
    QTest::addRow("slash l ignores case") << "/l" << true << "/l" << QStringList{"/L/A/L/"};
    QTest::addRow("i") << "i" << true << "i" << QStringList{"import sm", "import slowmove", "if A:"};
    QTest::addRow("typed word after text")
        << "x = 1; pr" << true << "pr" << QStringList{"print(\"A\")", "print(str A)"};
    QTest::addRow("indented") << "    wa" << true << "wa" << QStringList{"wait(1)"};
    QTest::addRow("being typed in full") << "/being/" << false << "" << QStringList{};
    QTest::addRow("else still offered") << "else" << true << "else" << QStringList{"else:"};
    QTest::addRow("nothing matches") << "zzz" << false << "" << QStringList{};
    QTest::addRow("no word") << "print(\"a\") " << false << "" << QStringList{};
    QTest::addRow("Chinese before the cursor") << "你" << false << "" << QStringList{};
    QTest::addRow("key U") << "key(U" << true << "U" << QStringList{"key(Up)"};
    QTest::addRow("key s") << "if key(s" << true << "s" << QStringList{"key(s)", "key(space)"};
    // The prefix "r" is listed here even though show is false. check() compares the prefix only
    // when show is true, so this value is never checked.
    QTest::addRow("key R is case-sensitive") << "key(r" << false << "r" << QStringList{};
    QTest::addRow("key with nothing typed")
        << "key(" << true << ""
        << QStringList{"key(w)",    "key(a)",     "key(s)",      "key(d)",      "key(上)",   "key(下)",    "key(左)",
                       "key(右)",   "key(空格)",  "key(回车)",   "key(上档)",   "key(Left)", "key(Right)", "key(Up)",
                       "key(Down)", "key(space)", "key(Return)", "key(Escape)", "key(Tab)"};
    // Only ASCII counts as a typed key part: after a Chinese character the check falls
    // back to the typed word, which is empty.
    QTest::addRow("key with Chinese typed") << "key(上" << false << "" << QStringList{};
}

// The fetched prefix is compared only for rows where show is true. Rows with show false give no
// defined prefix, so their prefix column is ignored.
void TestCompletion::check() {
    QFETCH(QString, before_cursor);
    QFETCH(bool, show);
    QFETCH(QString, prefix);
    QFETCH(QStringList, rows);
    const CompletionCheck result = completion_check(before_cursor);
    QCOMPARE(result.show, show);
    QCOMPARE(codes(result.rows), rows);
    if (show) {
        QCOMPARE(result.prefix, prefix);
    }
}

// key( rows carry their own description, made of "按键 " and the key name. suggestion_row_text
// formats them like any statement row.
void TestCompletion::key_rows_carry_their_description() {
    const CompletionCheck result = completion_check(QStringLiteral("key(U"));
    QCOMPARE(result.rows.size(), size_t{1});
    QCOMPARE(result.rows.front().description, QStringLiteral("按键 Up"));
    QCOMPARE(suggestion_row_text(result.rows.front()), QStringLiteral("key(Up)    · 按键 Up"));
}

// remove counts the characters left of the insertion point that the accepted code replaces. "/b"
// -> "/being/" removes 2. "    pr" removes only "pr", so the indentation stays. "if key(U" removes
// the 5 characters of "key(U", so "key(" is not doubled. "a " has no typed word, so it removes 0
// and the code is inserted as is.
void TestCompletion::edit_data() {
    QTest::addColumn<QString>("before_cursor");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("remove");

    QTest::addRow("word replaced") << "/b"
                                   << "/being/" << 2;
    QTest::addRow("indentation kept") << "    pr"
                                      << "print(\"A\")" << 2;
    QTest::addRow("key( written once") << "if key(U"
                                       << "key(Up)" << 5;
    QTest::addRow("key( with nothing typed") << "key("
                                             << "key(w)" << 4;
    QTest::addRow("no typed word") << "a "
                                   << "else:" << 0;
}

void TestCompletion::edit() {
    QFETCH(QString, before_cursor);
    QFETCH(QString, code);
    QFETCH(int, remove);
    // In every row insert equals the chosen code; only remove changes with the text before the
    // cursor.
    const CompletionEdit result = completion_edit(before_cursor, code);
    QCOMPARE(result.remove, remove);
    QCOMPARE(result.insert, code);
}

// QTEST_APPLESS_MAIN runs the slots without creating an application object, which these
// string-only functions do not need.
QTEST_APPLESS_MAIN(TestCompletion)
#include "tst_completion.moc"
