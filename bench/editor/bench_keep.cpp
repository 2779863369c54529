// Keep-and-share benchmark, not a timed test:
//  1. storing a run's version: the window thread's share (stage picture grab, shrink,
//     hand-over), for a short and a long program, with 20 objects on the stage;
//  2. a stage recording of 20 sliding objects at 480 by 360: the window thread's grab per
//     frame, then gathering and writing the GIF (10 s and 30 s), and the file's size.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "code/CodeEditor.h"
#include "keep/HistoryControl.h"
#include "run/RunController.h"
#include "stage/StageView.h"
#include "window/VOKEditor.h"
#include "keep/gif_frames.h"

namespace {

// Objects on the stage in the stored program and blocks in each GIF frame.
constexpr int OBJECTS = 20;
// Timed samples per store and per grab benchmark.
constexpr int STORES = 50;

struct Spread {
    double median = 0;
    double worst = 0;
};

// Sorts its own copy and takes the upper middle as the median. With 50 samples that is index 25,
// the 26th smallest. Each caller passes STORES samples, so the vector is never empty.
Spread spread_of(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

// One header line, then OBJECTS object lines, then extra_lines assignments. That makes the OBJECTS
// + extra_lines + 1 lines the store benchmark prints. For i = 3 the object line holds c=34,
// x=-140, y=-105.
QString program_with(int extra_lines) {
    QString text = QStringLiteral("/being/\n");
    for (int i = 0; i < OBJECTS; ++i) {
        text += QStringLiteral("/bot/b%1/txt/\"%1\"/c=%2/x=%3/y=%4\n").arg(i).arg(31 + i % 7).arg(-200 + i * 20).arg(-150 + i * 15);
    }
    for (int i = 0; i < extra_lines; ++i) {
        text += QStringLiteral("a%1 = %1\n").arg(i);
    }
    return text;
}

void bench_store(VOKEditor& window, int extra_lines) {
    window.editor->set_program_text(program_with(extra_lines));
    window.run_code();
    // Waits up to 60 s for the run to end, then 200 ms more so queued events are handled before
    // timing starts.
    QTest::qWaitFor([&] { return !window.runner->running(); }, 60000);
    QTest::qWait(200);
    std::vector<double> ms;
    for (int i = 0; i < STORES; ++i) {
        QElapsedTimer clock;
        clock.start();
        // The clock covers only this call on the window thread.
        window.history->store_finished_run();
        ms.push_back(clock.nsecsElapsed() / 1e6);
        // Gives the event loop 5 ms between samples; the wait is outside the timed span.
        QTest::qWait(5);
    }
    const Spread spread = spread_of(ms);
    std::printf("store a version (%d lines, stage %dx%d): window thread median %.2f ms, worst %.2f ms\n",
                OBJECTS + extra_lines + 1, window.stage->viewport()->width(), window.stage->viewport()->height(),
                spread.median, spread.worst);
}

void bench_grab(VOKEditor& window) {
    std::vector<double> ms;
    for (int i = 0; i < STORES; ++i) {
        QElapsedTimer clock;
        clock.start();
        // Grabs the viewport as a recording frame; the picture is dropped and only the time is
        // kept.
        const QImage frame = window.stage->viewport()->grab().toImage();
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    const Spread spread = spread_of(ms);
    std::printf("recording grab per frame (stage %dx%d, %d objects): median %.2f ms, worst %.2f ms\n",
                window.stage->viewport()->width(), window.stage->viewport()->height(), OBJECTS, spread.median,
                spread.worst);
}

// Twenty labelled blocks sliding back and forth on the stage's dark ground.
QImage sliding_frame(int number) {
    QImage frame(480, 360, QImage::Format_RGB32);
    frame.fill(QColor(0x0e, 0x0e, 0x1a));
    QPainter painter(&frame);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta, Qt::white};
    for (int i = 0; i < OBJECTS; ++i) {
        // Each block moves 2 to 6 pixels a frame around an 800-step cycle, folded back at 400 so
        // it slides right and then left. For i = 3 and frame 100, travel is 500 % 800 = 500, so x
        // = 10 + 300 = 310.
        const int travel = (number * (2 + i % 5)) % 800;
        const int x = 10 + (travel < 400 ? travel : 800 - travel);
        const QRect block(x, 10 + i * 17, 48, 16);
        painter.fillRect(block, colours[i % 7]);
        painter.setPen(Qt::black);
        painter.drawText(block, Qt::AlignCenter, QStringLiteral("按钮%1").arg(i));
    }
    return frame;
}

void bench_gif(int seconds) {
    // Twenty frames a second: 10 s gives 200 frames.
    const int frames_wanted = seconds * 20;
    std::vector<QImage> frames;
    // Every frame is drawn before the clock starts, so only adding them to the GIF is timed.
    for (int i = 0; i < frames_wanted; ++i) {
        frames.push_back(sliding_frame(i));
    }
    GifFrames gif(QSize(480, 360), 5);
    QElapsedTimer clock;
    clock.start();
    for (const QImage& frame : frames) {
        gif.add(frame);
    }
    const double gather = clock.nsecsElapsed() / 1e6;
    // VOK_BENCH_GIF_DIR keeps the files, to look at them or take them apart.
    QTemporaryDir dir;
    const QString kept = qEnvironmentVariable("VOK_BENCH_GIF_DIR");
    const QString name = QStringLiteral("bench-%1s.gif").arg(seconds);
    // Uses the kept directory when the variable is set; otherwise the temporary directory, which
    // is removed when dir goes out of scope.
    const QString path = kept.isEmpty() ? dir.filePath(name) : QDir(kept).filePath(name);
    clock.restart();
    // An empty error text counts as success; otherwise the text is appended to the printed line.
    const QString error = gif.write(path, nullptr);
    const double write = clock.nsecsElapsed() / 1e6;
    std::printf("GIF %d s (%d frames, %d sliding): gathering %.0f ms (%.2f ms a frame, recorder thread), "
                "writing %.0f ms, file %.0f KiB%s\n",
                seconds, frames_wanted, OBJECTS, gather, gather / frames_wanted, write,
                QFileInfo(path).size() / 1024.0, error.isEmpty() ? "" : qPrintable(QStringLiteral(" — ") + error));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    {
        VOKEditor window;
        window.resize(1100, 700);
        window.show();
        QTest::qWaitForWindowExposed(&window);
        // Waits out any run already going before the first store is timed.
        QTest::qWaitFor([&] { return !window.runner->running(); }, 60000);
        bench_store(window, 0);
        bench_store(window, 2000);
        bench_grab(window);
    }
    bench_gif(10);
    bench_gif(30);
    return 0;
}
