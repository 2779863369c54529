#pragma once
// Helpers shared by the tests of the editor window: the console's fixed lines, the colour
// each console line shows in, a window whose default program has finished, and that
// window on screen with an empty editor to type into.

#include <QColor>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <memory>

#include "code/CodeEditor.h"
#include "run/Console.h"
#include "run/RunController.h"
#include "window/VOKEditor.h"
#include "vok.h"

namespace window_test {

constexpr int RUN_TIMEOUT_MS = 20000;

inline const QString START = QStringLiteral("⏳ 运行中...");
inline const QString FAILED = QStringLiteral("❌ 运行出错");
inline const QString FINISHED = QStringLiteral("✓ 程序运行完毕");
inline const QString SUCCEEDED = QStringLiteral("✅ 运行成功");
inline const QString STILL_RUNNING = QStringLiteral("⚠️ 程序还在运行中，请稍候");

inline QString version() {
    return QString::fromUtf8(vok::VOK_VERSION.data(), static_cast<qsizetype>(vok::VOK_VERSION.size()));
}

// The colour each console line shows in (the colour of its first character).
inline QList<QColor> console_colours(Console* console) {
    QList<QColor> colours;
    for (QTextBlock block = console->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().isEmpty()) {
            colours << QColor();
            continue;
        }
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::NextCharacter);
        colours << cursor.charFormat().foreground().color();
    }
    return colours;
}

// A window built but not yet shown.
inline std::unique_ptr<VOKEditor> open_window() {
    auto window = std::make_unique<VOKEditor>();
    // The default program runs at once; let it end before a test starts its own runs.
    if (!QTest::qWaitFor([&] { return !window->runner->running(); }, RUN_TIMEOUT_MS)) {
        qWarning("the default program did not finish");
    }
    return window;
}

inline bool run_to_end(VOKEditor& window, const QString& program) {
    window.editor->set_program_text(program);
    window.run_code();
    return QTest::qWaitFor([&] { return !window.runner->running(); }, RUN_TIMEOUT_MS);
}

// The window on screen; false when it was not shown in time.
inline bool show_and_wait(VOKEditor& window) {
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// For the tests that type: the window on screen, its editor emptied and holding the
// keyboard focus; null when the window was not shown in time.
inline CodeEditor* blank_editor_on_screen(VOKEditor& window) {
    if (!show_and_wait(window)) {
        return nullptr;
    }
    window.editor->set_program_text(QString());
    window.editor->setFocus();
    return window.editor;
}

inline void type_into(CodeEditor* editor, const QString& text) {
    QTest::keyClicks(editor, text);
}

}  // namespace window_test
