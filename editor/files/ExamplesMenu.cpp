/*
 * Builds the examples drop-down from the *.ovk files of one folder, listing them afresh each time
 * the menu opens. Each entry shows the title found near the file's top, or only the file name, and
 * choosing it emits example_chosen with the file's path. read_example decodes a file as strict
 * UTF-8 after dropping a byte-order mark, and example_title reads through it. find_examples_folder
 * prefers the folder beside the executable and falls back to a path fixed at build time.
 */
#include "files/ExamplesMenu.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include "look/Theme.h"

namespace {

// The title line stands among the first few lines; the rest of a file is not looked at.
constexpr int TITLE_SEARCH_LINES = 5;

// Absolute paths of the folder's regular *.ovk files, sorted by name; an empty folder string gives
// none rather than letting QDir read it as the current directory.
QStringList example_files(const QString& folder) {
    if (folder.isEmpty()) {
        return {};
    }
    QStringList files;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.ovk")}, QDir::Files, QDir::Name)) {
        files << dir.absoluteFilePath(name);
    }
    return files;
}

}  // namespace

ExamplesMenu::ExamplesMenu(const QString& folder, QWidget* parent) : QMenu(parent), _folder(folder) {
    setObjectName(QStringLiteral("examples_menu"));
    setFont(theme::mono_font(9));
    setStyleSheet(QStringLiteral("QMenu { background: #252526; color: #d4d4d4; border: 1px solid #3c3c3c; }"
                                 "QMenu::item { padding: 4px 16px; }"
                                 "QMenu::item:selected { background: #094771; color: white; }"
                                 "QMenu::item:disabled { color: #888; }"));
    // Listed afresh each time it opens, so an example added meanwhile shows up.
    connect(this, &QMenu::aboutToShow, this, &ExamplesMenu::_fill);
    _fill();
}

QString ExamplesMenu::find_examples_folder() {
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("examples"));
    // A folder counts only when it holds at least one program, so an empty examples folder beside
    // the executable falls through to the source one.
    if (!example_files(beside).isEmpty()) {
        return beside;
    }
#ifdef VOK_SOURCE_EXAMPLES
    const QString source = QString::fromUtf8(VOK_SOURCE_EXAMPLES);
    if (!example_files(source).isEmpty()) {
        return source;
    }
#endif
    return {};
}

std::optional<QString> ExamplesMenu::read_example(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    // Stateless over the whole byte array: any invalid sequence sets hasError, so a file that is
    // not UTF-8 yields nothing rather than text with replacement characters.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError()) {
        return std::nullopt;
    }
    return text;
}

QString ExamplesMenu::example_title(const QString& path) {
    // For the trimmed line "^ 示例：Hello ^" the lazy capture plus the trailing \s* give "Hello",
    // without the spaces before the closing caret.
    static const QRegularExpression title_line(QStringLiteral("^\\^\\s*示例：(.+?)\\s*\\^$"));
    const std::optional<QString> text = read_example(path);
    if (!text) {
        return {};
    }
    const QStringList lines = text->split(QLatin1Char('\n'));
    // Stops after five lines even when the file is longer.
    for (int i = 0; i < lines.size() && i < TITLE_SEARCH_LINES; ++i) {
        const QRegularExpressionMatch match = title_line.match(lines[i].trimmed());
        if (match.hasMatch()) {
            return match.captured(1);
        }
    }
    return {};
}

QString ExamplesMenu::copy_label(const QString& path) {
    return QStringLiteral("%1（示例）").arg(QFileInfo(path).fileName());
}

void ExamplesMenu::_fill() {
    clear();
    const QStringList files = example_files(_folder);
    if (files.isEmpty()) {
        addAction(QStringLiteral("（没有找到示例）"))->setEnabled(false);
        return;
    }
    for (const QString& path : files) {
        const QString name = QFileInfo(path).fileName();
        const QString title = example_title(path);
        // A title "Hello" in "a.ovk" shows as "Hello  (a.ovk)".
        const QString text = title.isEmpty() ? name : QStringLiteral("%1  (%2)").arg(title, name);
        // A title written in the file is shown as it is, never as a shortcut mark.
        QString shown = text;
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The path is captured by value, so each action emits its own file even after the list is
        // rebuilt.
        connect(addAction(shown), &QAction::triggered, this, [this, path] { emit example_chosen(path); });
    }
}
