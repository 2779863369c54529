/*
 * Decides, from the text before the cursor, whether to offer completions and which rows, and how
 * much typed text a chosen row replaces. Text that ends inside a `key(` call is matched
 * case-sensitively against key names. Otherwise the trailing run of letters, digits, underscores
 * and slashes is matched case-insensitively against statement templates. completion_check gives
 * the rows, the matched prefix and whether to show them. completion_edit gives how many characters
 * before the cursor to replace and the code to insert. Both test for the key call first, so they
 * always agree on which mode applies.
 */
#include "code/completion.h"

#include <QRegularExpression>

namespace {

const QRegularExpression& key_call_pattern() {
    // Anchored at the end of the text, so only a call still open at the cursor counts; "key(" with
    // nothing typed after it matches with an empty capture.
    static const QRegularExpression pattern(QStringLiteral("key\\(([a-zA-Z0-9_]*)$"));
    return pattern;
}

const QRegularExpression& typed_word_pattern() {
    // The empty run also matches, so this pattern always matches and the capture may be empty.
    static const QRegularExpression pattern(QStringLiteral("([a-zA-Z0-9_/]*)$"));
    return pattern;
}

// The typed part after `key(`, when the text ends in such a call; a null string otherwise.
QString typed_key_part(const QString& before_cursor) {
    const QRegularExpressionMatch match = key_call_pattern().match(before_cursor);
    if (!match.hasMatch()) {
        return QString();
    }
    const QString part = match.captured(1);
    // Turns a capture with nothing in it into an empty but non-null string, so callers can tell
    // "key( typed, no name yet" (empty) from "no key call" (null).
    return part.isNull() ? QStringLiteral("") : part;
}

QString typed_word(const QString& before_cursor) {
    return typed_word_pattern().match(before_cursor).captured(1);
}

Suggestion key_suggestion(const QString& name) {
    // For example "w" gives the code "key(w)".
    return {QStringLiteral("key(") + name + QStringLiteral(")"), QStringLiteral("按键 ") + name};
}

}  // namespace

const std::vector<Suggestion>& statement_suggestions() {
    static const std::vector<Suggestion> table{
        {QStringLiteral("/being/"), QStringLiteral("程序入口")},
        {QStringLiteral("/bot/A/txt/\"A\"/x=0/y=0"), QStringLiteral("按钮")},
        {QStringLiteral("/p/A/txt/\"A\"/x=0/y=0"), QStringLiteral("物品")},
        {QStringLiteral("/def/(A)#"), QStringLiteral("自定义函数")},
        {QStringLiteral("/h/A/h/"), QStringLiteral("隐藏")},
        {QStringLiteral("/L/A/L/"), QStringLiteral("显示（L 必须大写）")},
        {QStringLiteral("/m/A/x=0/y=0"), QStringLiteral("瞬移")},
        {QStringLiteral("/sm/A/x=0/y=0"), QStringLiteral("滑动")},
        {QStringLiteral("print(\"A\")"), QStringLiteral("输出文字")},
        {QStringLiteral("print(str A)"), QStringLiteral("打印变量")},
        {QStringLiteral("wait(1)"), QStringLiteral("等待")},
        {QStringLiteral("import sm"), QStringLiteral("导入滑动库")},
        {QStringLiteral("import slowmove"), QStringLiteral("导入滑动库")},
        {QStringLiteral("def A /v=1"), QStringLiteral("调用函数")},
        {QStringLiteral("if A:"), QStringLiteral("条件判断")},
        {QStringLiteral("for A:"), QStringLiteral("循环")},
        {QStringLiteral("else:"), QStringLiteral("否则")},
        {QStringLiteral("str A"), QStringLiteral("转字符串")},
    };
    return table;
}

const QStringList& key_names() {
    static const QStringList names{
        QStringLiteral("w"),      QStringLiteral("a"),      QStringLiteral("s"),    QStringLiteral("d"),
        QStringLiteral("上"),     QStringLiteral("下"),     QStringLiteral("左"),   QStringLiteral("右"),
        QStringLiteral("空格"),   QStringLiteral("回车"),   QStringLiteral("上档"), QStringLiteral("Left"),
        QStringLiteral("Right"),  QStringLiteral("Up"),     QStringLiteral("Down"), QStringLiteral("space"),
        QStringLiteral("Return"), QStringLiteral("Escape"), QStringLiteral("Tab"),
    };
    return names;
}

QString suggestion_row_text(const Suggestion& suggestion) {
    // The row shows the code, four spaces, a middle dot and the description.
    return suggestion.code + QStringLiteral("    · ") + suggestion.description;
}

CompletionCheck completion_check(const QString& before_cursor) {
    CompletionCheck check;
    const QString key_part = typed_key_part(before_cursor);
    // Key mode never falls back to word matching: "key(" alone offers all 19 names, "key(R" offers
    // Right and Return, and a part no name starts with returns with show left false.
    if (!key_part.isNull()) {
        for (const QString& name : key_names()) {
            if (name.startsWith(key_part, Qt::CaseSensitive)) {
                check.rows.push_back(key_suggestion(name));
            }
        }
        check.prefix = key_part;
        check.show = !check.rows.empty();
        return check;
    }

    const QString word = typed_word(before_cursor);
    if (word.isEmpty()) {
        return check;
    }
    // Both sides are lowered, so "IM" matches "import sm" and "import slowmove".
    const QString lowered = word.toLower();
    for (const Suggestion& suggestion : statement_suggestions()) {
        if (suggestion.code.toLower().startsWith(lowered)) {
            check.rows.push_back(suggestion);
        }
    }
    // A template typed out in full needs no popup.
    if (check.rows.empty() || (check.rows.size() == 1 && check.rows.front().code.toLower() == lowered)) {
        check.rows.clear();
        return check;
    }
    check.prefix = word;
    check.show = true;
    return check;
}

CompletionEdit completion_edit(const QString& before_cursor, const QString& code) {
    const QString key_part = typed_key_part(before_cursor);
    if (!key_part.isNull()) {
        // The replaced span includes "key(" itself; for "key(Ri", 4+2 = 6 characters give way to
        // "key(Right)".
        return {static_cast<int>(QStringLiteral("key(").size() + key_part.size()), code};
    }
    // Outside a key call only the trailing word is replaced; for "pr" that is 2 characters.
    return {static_cast<int>(typed_word(before_cursor).size()), code};
}
