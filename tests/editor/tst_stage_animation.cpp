// Slides, relative moves and touches on the stage, on the offscreen platform: how many
// frames a slide shows and where, the order of a move list, skipped slides, the touch
// distance, and frames waiting for a body that holds the stage.

#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

#include "stage/StageAnimator.h"
#include "stage/StageView.h"
#include "model/node.h"
#include "stage/stage_model.h"
#include "vok.h"

// Registered so that optional durations can be used as QTest data columns.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// The name doubles as the record's text.
vok::StageObjectPtr object(const std::string& name, double x = 0, double y = 0) {
    auto record = std::make_shared<vok::StageObject>();
    record->name = name;
    record->text = name;
    record->x = x;
    record->y = y;
    return record;
}

// has_duration is set even when duration is empty, so an empty duration means the default frame
// count.
vok::MoveRecord slide(const std::string& name, vok::Int x, vok::Int y, std::optional<double> duration = {}) {
    vok::MoveRecord move;
    move.name = name;
    move.x = x;
    move.y = y;
    move.smooth = true;
    move.duration = duration;
    move.has_duration = true;
    return move;
}

// A one-statement body; giving it to a record's touch makes that record a touch target.
vok::NodeList some_body() {
    return {vok::make_node(vok::NodeKind::PRINT, 1)};
}

struct Point {
    double x;
    double y;
};

}  // namespace

class TestStageAnimation : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void frame_counts_data();
    void frame_counts();
    void slide_frames_data();
    void slide_frames();
    void two_slides_of_one_object_in_order();
    void nothing_to_slide_only_delays_data();
    void nothing_to_slide_only_delays();
    void touch_distance_data();
    void touch_distance();
    void slide_into_reach_reports_touch();
    void relative_moves_apply_to_drawn_objects_only();
    void frames_wait_for_a_body_without_blocking_the_window();

private:
    // The stage and animator are rebuilt for each test in init; cleanup drops the animator before
    // the stage it was built with.
    std::unique_ptr<StageView> _stage;
    std::unique_ptr<StageAnimator> _animator;
    vok::StageObjectPtr _watched;
    QList<Point> _seen;  // the watched record's place at each redraw

    void _set(std::vector<vok::StageObjectPtr> records, vok::StageObjectPtr watched);
};

// Because init runs before each test, the redrawn handler is connected anew for each stage and
// records the watched record's place on every redraw.
void TestStageAnimation::init() {
    _stage = std::make_unique<StageView>();
    _stage->resize(480, 360);
    _stage->show();
    QVERIFY(QTest::qWaitForWindowExposed(_stage.get()));
    _animator = std::make_unique<StageAnimator>(_stage.get());
    _seen.clear();
    connect(_stage.get(), &StageView::redrawn, this, [this] {
        if (_watched) {
            _seen << Point{_watched->x, _watched->y};
        }
    });
}

void TestStageAnimation::cleanup() {
    _animator.reset();
    _stage.reset();
    _watched.reset();
}

// render_bots draws once, and _seen is cleared afterwards so that the setup redraw is not counted
// as a frame.
void TestStageAnimation::_set(std::vector<vok::StageObjectPtr> records, vok::StageObjectPtr watched) {
    _stage->run().set_records(std::make_shared<vok::StageList>(std::move(records)));
    _watched = std::move(watched);
    _stage->render_bots();
    _seen.clear();
}

// No duration or zero gives 15 frames; otherwise the duration is turned into frames at 50 a second
// and truncated, e.g. 1.999 gives 99.95 and so 99 frames, with at least two frames for very short
// durations.
void TestStageAnimation::frame_counts_data() {
    QTest::addColumn<std::optional<double>>("duration");
    QTest::addColumn<int>("frames");
    QTest::addRow("no duration") << std::optional<double>() << 15;
    QTest::addRow("one second") << std::optional<double>(1.0) << 50;
    QTest::addRow("half a second") << std::optional<double>(0.5) << 25;
    QTest::addRow("below 0.04 s") << std::optional<double>(0.03) << 2;
    QTest::addRow("zero") << std::optional<double>(0.0) << 15;
    QTest::addRow("1.99 s truncates") << std::optional<double>(1.999) << 99;
}

void TestStageAnimation::frame_counts() {
    QFETCH(std::optional<double>, duration);
    QFETCH(int, frames);
    QCOMPARE(stage::frame_count(duration), frames);
}

void TestStageAnimation::slide_frames_data() {
    QTest::addColumn<std::optional<double>>("duration");
    QTest::addColumn<int>("frames");
    QTest::addRow("default") << std::optional<double>() << 15;
    QTest::addRow("paired with wait(1)") << std::optional<double>(1.0) << 50;
    QTest::addRow("very short") << std::optional<double>(0.01) << 2;
}

// The slide goes from x 0 to 150; frame k lands at 150·k/frames, so with 15 frames the first lands
// at 10.
void TestStageAnimation::slide_frames() {
    QFETCH(std::optional<double>, duration);
    QFETCH(int, frames);
    vok::StageObjectPtr mover = object("m", 0, 30);
    _set({mover}, mover);
    _animator->_run_smooth_moves(std::make_shared<const vok::MoveList>(vok::MoveList{slide("m", 150, 30, duration)}));

    // Every frame redraws, then the end of the list redraws once more.
    QTRY_COMPARE_WITH_TIMEOUT(_seen.size(), frames + 1, 5000);
    // The extra wait checks that no redraw comes after the final one.
    QTest::qWait(100);
    QCOMPARE(_seen.size(), frames + 1);
    for (int frame = 1; frame <= frames; ++frame) {
        QCOMPARE(_seen[frame - 1].x, 150.0 * frame / frames);
        QCOMPARE(_seen[frame - 1].y, 30.0);
    }
    QCOMPARE(_seen.last().x, 150.0);
    QCOMPARE(mover->x, 150.0);
}

// Each 0.1 s slide is 5 frames; the first moves 6 per frame in x, then the second starts where the
// first ended and moves 12 per frame in y.
void TestStageAnimation::two_slides_of_one_object_in_order() {
    vok::StageObjectPtr mover = object("m", -30, 0);
    _set({mover}, mover);
    _animator->_run_smooth_moves(std::make_shared<const vok::MoveList>(
        vok::MoveList{slide("m", 0, 0, 0.1), slide("m", 0, 60, 0.1)}));
    // Five frames to (0, 0), five frames up to (0, 60), one last redraw.
    QTRY_COMPARE_WITH_TIMEOUT(_seen.size(), 11, 5000);
    const QList<Point> expected{{-24, 0}, {-18, 0}, {-12, 0}, {-6, 0},  {0, 0},  {0, 12},
                                {0, 24},  {0, 36},  {0, 48},  {0, 60},  {0, 60}};
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(_seen[i].x, expected[i].x);
        QCOMPARE(_seen[i].y, expected[i].y);
    }
}

void TestStageAnimation::nothing_to_slide_only_delays_data() {
    QTest::addColumn<QString>("name");
    QTest::addRow("already there") << "m";
    QTest::addRow("no such object") << "gone";
}

// A target equal to the current place, or a name with no record, leaves nothing to move, but the
// callback is still called later.
void TestStageAnimation::nothing_to_slide_only_delays() {
    QFETCH(QString, name);
    vok::StageObjectPtr mover = object("m", 40, 40);
    _set({mover}, mover);
    bool done = false;
    _animator->_animate_move(name.toStdString(), 40, 40, 15, 20, [&done] { done = true; });
    // The callback comes one interval later, from the event loop, with nothing redrawn.
    QVERIFY(!done);
    QTRY_VERIFY_WITH_TIMEOUT(done, 2000);
    QCOMPARE(_seen.size(), 0);
    QCOMPARE(mover->x, 40.0);
}

// The touch reach is 50 and inclusive: 30 by 40 is exactly 50 and touches, 50.01 does not, and a
// hidden record on either side never touches.
void TestStageAnimation::touch_distance_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<bool>("mover_hidden");
    QTest::addColumn<bool>("target_hidden");
    QTest::addColumn<bool>("touches");
    QTest::addRow("50 apart") << 50.0 << 0.0 << false << false << true;
    QTest::addRow("50 apart diagonally") << 30.0 << 40.0 << false << false << true;
    QTest::addRow("50.01 apart") << 50.01 << 0.0 << false << false << false;
    QTest::addRow("on top") << 0.0 << 0.0 << false << false << true;
    QTest::addRow("hidden mover") << 10.0 << 0.0 << true << false << false;
    QTest::addRow("hidden target") << 10.0 << 0.0 << false << true << false;
}

void TestStageAnimation::touch_distance() {
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(bool, mover_hidden);
    QFETCH(bool, target_hidden);
    QFETCH(bool, touches);
    vok::StageObjectPtr target = object("t", 0, 0);
    target->touch = some_body();
    target->hidden = target_hidden;
    vok::StageObjectPtr mover = object("m", x, y);
    mover->hidden = mover_hidden;
    // The result is the target within reach, or nullptr when there is none.
    const vok::StageObjectPtr found = stage::find_touch_target({target, mover});
    QCOMPARE(found == target, touches);
    QCOMPARE(found == nullptr, !touches);
}

// Sliding from 100 to 0 in 0.2 s gives 10 frames of 10; the record at 200 never comes within
// reach, and every check from x 50 on finds the target.
void TestStageAnimation::slide_into_reach_reports_touch() {
    vok::StageObjectPtr target = object("t", 0, 0);
    target->touch = some_body();
    vok::StageObjectPtr far = object("far", 200, 0);
    vok::StageObjectPtr mover = object("m", 100, 0);
    _set({target, far, mover}, mover);
    QList<double> touched_at;
    connect(_animator.get(), &StageAnimator::touch_found, this, [&](const vok::StageObjectPtr& found) {
        QCOMPARE(found, target);
        touched_at << mover->x;
    });
    _animator->_run_smooth_moves(std::make_shared<const vok::MoveList>(vok::MoveList{slide("m", 0, 0, 0.2)}));
    QTRY_COMPARE_WITH_TIMEOUT(_seen.size(), 11, 5000);
    // Frames at 90, 80, ... 0: reach begins at 50, and every later check finds it again.
    QCOMPARE(touched_at, (QList<double>{50, 40, 30, 20, 10, 0, 0}));
}

// Moves are applied at once, without frames; the hidden record's move is skipped and leaves its
// place as it was.
void TestStageAnimation::relative_moves_apply_to_drawn_objects_only() {
    vok::StageObjectPtr shown = object("shown", 0, 0);
    vok::StageObjectPtr hidden = object("hidden", 5, 5);
    hidden->hidden = true;
    _set({shown, hidden}, shown);
    vok::MoveRecord step;
    step.name = "shown";
    step.x = 30;
    step.y = -10;
    vok::MoveRecord hidden_step = step;
    hidden_step.name = "hidden";
    _animator->apply_run_moves({step, hidden_step});
    QCOMPARE(shown->x, 30.0);
    QCOMPARE(shown->y, -10.0);
    QCOMPARE(hidden->x, 5.0);
    QCOMPARE(hidden->y, 5.0);
    // One redraw for the applied move; none for the skipped one, and no slides follow.
    QCOMPARE(_seen.size(), 1);
    QTest::qWait(100);
    QCOMPARE(_seen.size(), 1);
}

// While another thread holds the stage lock's body scope, no frame is drawn and the object does
// not move, yet the window's event loop keeps running.
void TestStageAnimation::frames_wait_for_a_body_without_blocking_the_window() {
    vok::StageObjectPtr mover = object("m", 0, 0);
    _set({mover}, mover);
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::thread body([&] {
        // The scope is held until the main thread sets release.
        const StageLock::BodyScope hold(*_stage->lock());
        holding = true;
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    QTRY_VERIFY(holding);

    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    // A 5 ms ticker fires about 40 times in 200 ms if events are handled; at least 10 ticks shows
    // the loop was not blocked.
    ticker.start(5);
    _animator->_run_smooth_moves(std::make_shared<const vok::MoveList>(vok::MoveList{slide("m", 30, 0)}));
    QTest::qWait(200);
    // The window kept handling events while no frame could be drawn.
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    QCOMPARE(_seen.size(), 0);
    QCOMPARE(mover->x, 0.0);

    release = true;
    body.join();
    // Once the lock is free, the default 15 frames plus the final redraw arrive, and the object
    // ends at 30.
    QTRY_COMPARE_WITH_TIMEOUT(_seen.size(), 16, 5000);
    QCOMPARE(mover->x, 30.0);
}

QTEST_MAIN(TestStageAnimation)
#include "tst_stage_animation.moc"
