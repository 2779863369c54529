#pragma once
// Editor windows on screen whose default program has finished: shown, for the tests that
// need the whole window drawn, or active as well, for the tests that send it keys.

#include <QTest>
#include <memory>

#include "run/RunController.h"
#include "window/VOKEditor.h"

constexpr int RUN_TIMEOUT_MS = 20000;

// Shown, and made the active window when `active`; then the default program is let end.
inline std::unique_ptr<VOKEditor> open_window_on_screen(bool active) {
    auto window = std::make_unique<VOKEditor>();
    window->show();
    if (active) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get())) {
            qWarning("the window did not become active");
        }
    } else if (!QTest::qWaitForWindowExposed(window.get())) {
        qWarning("the window was not shown");
    }
    if (!QTest::qWaitFor([&] { return !window->runner->running(); }, RUN_TIMEOUT_MS)) {
        qWarning("the default program did not finish");
    }
    return window;
}

inline std::unique_ptr<VOKEditor> open_window() { return open_window_on_screen(false); }
inline std::unique_ptr<VOKEditor> open_active_window() { return open_window_on_screen(true); }
