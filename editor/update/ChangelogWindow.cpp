/*
 * Builds the release-notes dialog: changelog_text joins the build's changelog rows under a header
 * row and a rule, and show_changelog places a heading above a text area made by
 * release_notes_view, which other windows can reuse for the same dark read-only look.
 */
#include "update/ChangelogWindow.h"

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include "look/Theme.h"
#include "vok.h"

namespace {

constexpr int FOCUS_DELAY_MS = 10;

// Converts using the view's data and its size together, so no terminating null is needed.
QString version() {
    return QString::fromUtf8(vok::VOK_VERSION.data(), static_cast<qsizetype>(vok::VOK_VERSION.size()));
}

}  // namespace

QString changelog_text() {
    // The rule is 58 hyphens wide, to sit under the header row.
    QStringList lines{QStringLiteral("版本      日期      更新内容"), QString(58, u'-')};
    for (const std::string& row : vok::CHANGELOG) {
        lines << QString::fromStdString(row);
    }
    return lines.join(u'\n');
}

QDialog* show_changelog(QWidget* parent) {
    auto* window = new QDialog(parent);
    // The returned pointer dangles once the user closes the window.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::ApplicationModal);
    window->setWindowTitle(QStringLiteral("VOK v%1 更新日志").arg(version()));
    window->setFixedSize(620, 300);
    window->setStyleSheet(QStringLiteral("QDialog { background: #1e1e1e; }"));

    auto* heading = new QLabel(QStringLiteral("📜 更新日志"), window);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(theme::mono_font(13, true));
    heading->setStyleSheet(QStringLiteral("color: #569cd6;"));
    heading->setAlignment(Qt::AlignHCenter);

    QPlainTextEdit* text = release_notes_view(QStringLiteral("changelog"), changelog_text(), window);

    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    column->addWidget(heading);
    // Stretch 1 gives the text area all spare height under the heading.
    column->addWidget(text, 1);

    window->show();
    // Timed with `text` as context, so the callback is dropped if the window is deleted before it
    // fires.
    QTimer::singleShot(FOCUS_DELAY_MS, text, [window, text] {
        window->raise();
        window->activateWindow();
        text->setFocus();
    });
    return window;
}

QPlainTextEdit* release_notes_view(const QString& object_name, const QString& notes, QWidget* parent) {
    auto* text = new QPlainTextEdit(parent);
    text->setObjectName(object_name);
    text->setReadOnly(true);
    text->setFont(theme::mono_font(11));
    text->setFrameShape(QFrame::NoFrame);
    // A long run with no spaces still wraps instead of scrolling sideways.
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: #252526; color: #d4d4d4; border: none; padding: 8px 12px; }"));
    text->setPlainText(notes);
    return text;
}
