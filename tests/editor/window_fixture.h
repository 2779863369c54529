#pragma once
// A shown editor window whose default program has finished, for the tests that need the
// whole window on screen.

#include <QTest>
#include <memory>

#include "RunController.h"
#include "VOKEditor.h"

constexpr int RUN_TIMEOUT_MS = 20000;

inline std::unique_ptr<VOKEditor> open_window() {
    auto window = std::make_unique<VOKEditor>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        qWarning("the window was not shown");
    }
    if (!QTest::qWaitFor([&] { return !window->runner->running(); }, RUN_TIMEOUT_MS)) {
        qWarning("the default program did not finish");
    }
    return window;
}
