// Live stage benchmark, not a timed test:
//  1. a program that moves N objects every 20 ms for a while, with the live stage off and
//     on: how much longer the run takes, and how long the window thread is busy per 20 ms
//     frame (every event it handles, frames, redraws and painting included);
//  2. clicks during a live run whose body prints one line: time until the line is in the
//     console (the program rests every 20 ms).
// Usage: bench_live_stage [seconds per run, default 10]

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "code/CodeEditor.h"
#include "stage/LiveStage.h"
#include "run/RunController.h"
#include "stage/StageRun.h"
#include "stage/StageView.h"
#include "window/VOKEditor.h"

namespace {

// Adds up the time the window thread spends handling events (outermost calls only).
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        ++_depth;
        QElapsedTimer clock;
        clock.start();
        const bool handled = QApplication::notify(receiver, event);
        if (_depth == 1 && _measuring) {
            _busy_ns += clock.nsecsElapsed();
        }
        --_depth;
        return handled;
    }

    void start_measuring() {
        _busy_ns = 0;
        _measuring = true;
    }
    qint64 stop_measuring() {
        _measuring = false;
        return _busy_ns;
    }

private:
    int _depth = 0;
    bool _measuring = false;
    qint64 _busy_ns = 0;
};

QString moving_program(int objects, double seconds) {
    std::string program = "/being/\nimport xym\n";
    for (int i = 0; i < objects; ++i) {
        program += "/bot/o" + std::to_string(i) + "/txt/\"物" + std::to_string(i) + "\"/x=" +
                   std::to_string(-220 + (i % 10) * 44) + "/y=" + std::to_string(-150 + (i / 10) * 40) + "\n";
    }
    program += "for(" + std::to_string(static_cast<int>(seconds * 50) / 2) + "):\n";
    for (const char* step : {"+2", "-2"}) {
        for (int i = 0; i < objects; ++i) {
            program += "    /xym/o" + std::to_string(i) + "/x" + step + "\n";
        }
        program += "    wait(0.02)\n";
    }
    return QString::fromStdString(program);
}

void bench_moving(TimedApplication& app, VOKEditor& window, int objects, double seconds, bool live) {
    window.live_switch->setChecked(live);
    window.editor->set_program_text(moving_program(objects, seconds));
    const int frames_before = window.live->frames_drawn();
    app.start_measuring();
    QElapsedTimer wall;
    wall.start();
    window.run_code();
    while (window.runner->running()) {
        QTest::qWait(5);
    }
    const double wall_ms = wall.nsecsElapsed() / 1e6;
    const double busy_ms = app.stop_measuring() / 1e6;
    std::printf("  %2d objects, live %-3s: run %.0f ms (%.1f %% over the %.0f ms of waits); window busy %.2f ms per "
                "20 ms frame; %d live frames\n",
                objects, live ? "on" : "off", wall_ms, (wall_ms / (seconds * 1000) - 1) * 100, seconds * 1000,
                busy_ms / (wall_ms / 20.0), window.live->frames_drawn() - frames_before);
}

void bench_click(VOKEditor& window) {
    window.live_switch->setChecked(true);
    window.editor->set_program_text(
        QStringLiteral("/being/\n/bot/b/txt/\"点\"\n    print(\"点到了\")\nfor(300):\n    wait(0.02)\n"));
    window.run_code();
    QElapsedTimer clock;
    bool seen = false;
    std::vector<double> latencies;
    QObject::connect(window.runner, &RunController::line_printed, [&](const QString& text, bool) {
        if (text == QStringLiteral("点到了") && !seen) {
            seen = true;
            latencies.push_back(clock.nsecsElapsed() / 1e6);
        }
    });
    while (window.stage->run().widget("b") == nullptr) {
        QTest::qWait(5);
    }
    for (int i = 0; i < 20 && window.runner->running(); ++i) {
        seen = false;
        clock.start();
        QTest::mouseClick(window.stage->run().widget("b"), Qt::LeftButton);
        while (!seen && clock.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        QTest::qWait(37);
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        std::printf("  click during a live run to its line in the console: median %.1f ms, worst %.1f ms (%zu clicks)\n",
                    latencies[latencies.size() / 2], latencies.back(), latencies.size());
    }
    while (window.runner->running()) {
        QTest::qWait(10);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    TimedApplication app(argc, argv);
    // The switch is turned on and off here: in settings of the benchmark's own, never the user's.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10.0;
    VOKEditor window;
    window.resize(1200, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was never shown\n");
    }
    while (window.runner->running()) {
        QTest::qWait(10);
    }
    std::printf("live stage: objects jumping every 20 ms for %.0f s\n", seconds);
    for (const int objects : {20, 60}) {
        bench_moving(app, window, objects, seconds, false);
        bench_moving(app, window, objects, seconds, true);
    }
    bench_click(window);
    return 0;
}
