// Stage benchmark, not a timed test:
//  1. a stage of 200 objects of which 20 slide at once (each its own move list, as 20
//     click bodies would leave them): how long the window thread is busy per 20 ms frame
//     (every event it handles, redraws, touch checks and painting included), and the cost
//     of one redraw alone;
//  2. clicking a button whose body prints one line: time until the line is in the console.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "run/BodyRunner.h"
#include "code/CodeEditor.h"
#include "run/Console.h"
#include "run/RunController.h"
#include "stage/StageAnimator.h"
#include "stage/StageView.h"
#include "window/VOKEditor.h"
#include "model/node.h"
#include "vok.h"

namespace {

constexpr int OBJECTS = 200;
constexpr int SLIDING = 20;
constexpr double SLIDE_SECONDS = 2.0;
constexpr int CLICKS = 20;

// Adds up the time the window thread spends handling events (outermost calls only).
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (_depth > 0 || !_measuring) {
            ++_depth;
            const bool handled = QApplication::notify(receiver, event);
            --_depth;
            return handled;
        }
        ++_depth;
        QElapsedTimer clock;
        clock.start();
        const bool handled = QApplication::notify(receiver, event);
        _busy_ns += clock.nsecsElapsed();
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

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// 200 objects in a grid: buttons and items, literal, variable and template labels, a few
// with an image and a few with a touch body.
vok::StageListPtr crowded_stage(const QString& image_path) {
    auto objects = std::make_shared<vok::StageList>();
    for (int i = 0; i < OBJECTS; ++i) {
        auto record = std::make_shared<vok::StageObject>();
        record->name = "o" + std::to_string(i);
        record->x = -220 + (i % 20) * 23;
        record->y = -160 + (i / 20) * 34;
        record->color = 30 + i % 8;
        record->clickable = i % 5 != 0;
        switch (i % 4) {
        case 0:
            record->text = "物体" + std::to_string(i);
            break;
        case 1:
            record->text_kind = "var";
            record->text = "score";
            break;
        case 2:
            record->text_kind = "interpolate";
            record->text = "分 str score";
            break;
        default:
            record->text = "";
            break;
        }
        if (i % 25 == 0) {
            record->image = image_path.toStdString();
        }
        if (i % 50 == 7) {
            record->touch = {vok::make_node(vok::NodeKind::PRINT, 1)};
        }
        objects->push_back(record);
    }
    return objects;
}

void bench_sliding(TimedApplication& app) {
    QTemporaryDir dir;
    const QString image_path = dir.filePath(QStringLiteral("pic.png"));
    QImage picture(100, 60, QImage::Format_ARGB32);
    picture.fill(QColor(200, 120, 40));
    picture.save(image_path);

    StageView stage;
    stage.resize(480, 360);
    stage.show();
    if (!QTest::qWaitForWindowExposed(&stage)) {
        std::fprintf(stderr, "the stage was never shown\n");
    }
    StageAnimator animator(&stage);
    stage.run().set_records(crowded_stage(image_path));
    auto env = std::make_shared<vok::Env>();
    env->set("score", vok::Int{42});
    stage.run().set_env(env);

    // One redraw alone: the first builds every widget, the others only look for changes.
    QElapsedTimer clock;
    clock.start();
    stage.render_bots();
    const double first_ms = clock.nsecsElapsed() / 1e6;
    std::vector<double> redraws;
    for (int i = 0; i < 50; ++i) {
        clock.restart();
        stage.render_bots();
        redraws.push_back(clock.nsecsElapsed() / 1e6);
    }
    app.processEvents();

    int touches = 0;
    QObject::connect(&animator, &StageAnimator::touch_found, [&touches](const vok::StageObjectPtr&) { ++touches; });
    int redrawn = 0;
    QObject::connect(&stage, &StageView::redrawn, [&redrawn] { ++redrawn; });

    app.start_measuring();
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < SLIDING; ++i) {
        vok::MoveRecord move;
        move.name = "o" + std::to_string(i * 10 + 1);
        move.x = (i % 2 == 0) ? 200 : -200;
        move.y = -150 + i * 15;
        move.smooth = true;
        move.duration = SLIDE_SECONDS;
        move.has_duration = true;
        animator._run_smooth_moves(std::make_shared<const vok::MoveList>(vok::MoveList{move}));
    }
    QTest::qWait(static_cast<int>(SLIDE_SECONDS * 1000) + 300);
    const double busy_ms = app.stop_measuring() / 1e6;
    const double wall_ms = wall.nsecsElapsed() / 1e6;
    const double periods = wall_ms / 20.0;

    std::printf("stage: %d objects, %d sliding for %.1f s\n", OBJECTS, SLIDING, SLIDE_SECONDS);
    std::printf("  first redraw (builds all widgets): %.2f ms\n", first_ms);
    std::printf("  later redraw, nothing changed:     median %.3f ms\n", median(redraws));
    std::printf("  window thread busy: %.1f ms over %.0f ms = %.2f ms per 20 ms frame (%d redraws, %d touches)\n",
                busy_ms, wall_ms, busy_ms / periods, redrawn, touches);
}

void bench_click(VOKEditor& window) {
    window.editor->set_program_text(QStringLiteral("/being/\n/bot/b/txt/\"点\"\n    print(\"点到了\")\n"));
    window.run_code();
    while (window.runner->running()) {
        QTest::qWait(10);
    }
    QPushButton* button = window.stage->run().widgets().at("b");
    std::vector<double> latencies;
    QElapsedTimer clock;
    bool seen = false;
    QObject::connect(window.runner, &RunController::line_printed, [&](const QString& text, bool) {
        if (text == QStringLiteral("点到了") && !seen) {
            seen = true;
            latencies.push_back(clock.nsecsElapsed() / 1e6);
        }
    });
    for (int i = 0; i < CLICKS; ++i) {
        seen = false;
        clock.start();
        QTest::mouseClick(button, Qt::LeftButton);
        while (!seen && clock.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        // The next click only counts once this body has ended.
        while (window.runner->running()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }
    std::printf("click to console line: median %.2f ms, max %.2f ms over %zu clicks\n", median(latencies),
                *std::max_element(latencies.begin(), latencies.end()), latencies.size());
}

}  // namespace

int main(int argc, char* argv[]) {
    TimedApplication app(argc, argv);
    bench_sliding(app);
    VOKEditor window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was never shown\n");
    }
    while (window.runner->running()) {
        QTest::qWait(10);
    }
    bench_click(window);
    return 0;
}
