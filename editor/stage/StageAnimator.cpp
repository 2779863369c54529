/*
 * Plays slides on the stage's records frame by frame and reports touching objects after each
 * redraw. A move list becomes a chain: `_run_smooth_moves` starts one slide through
 * `_animate_move`, whose callback starts the next index once that slide ends or is skipped. Active
 * slides sit in `_sliding`, and one single-shot precise timer wakes for the earliest due frame.
 * `_tick` then steps every due slide together, redraws once and runs the finished chains'
 * callbacks. `_generation` is captured by every queued step and bumped by `stop_all`, so work
 * queued before a stop does nothing.
 */
#include "stage/StageAnimator.h"

#include <algorithm>

#include "stage/StageView.h"
#include "stage/stage_model.h"

namespace {

// Frames due this close together are stepped in one go.
constexpr qint64 SAME_FRAME_MS = 2;

}  // namespace

// One slide in progress: the record it moves (looked up when it started), where it
// started and where it goes, and when its next frame is due.
struct StageAnimator::Slide {
    // Looked up by name when the slide starts, and replaced by `adopt_records` when a live run
    // hands over its records.
    vok::StageObjectPtr record;
    double start_x = 0;
    double start_y = 0;
    double target_x = 0;
    double target_y = 0;
    // Total frames; the last frame lands exactly on the target.
    int steps = stage::DEFAULT_STEPS;
    int interval = stage::FRAME_INTERVAL_MS;
    // Frames taken so far, counted up by `_step` from 0.
    int frame = 0;
    // Time on `_time`'s clock (ms since construction) when the next frame is due.
    qint64 due_ms = 0;
    // Runs once, after the slide ends or is skipped; chains use it to start their next slide.
    std::function<void()> callback;
};

StageAnimator::StageAnimator(StageView* stage, QObject* parent)
    : QObject(parent), _stage(stage), _run(stage->shared_run()) {
    _time.start();
    _clock.setSingleShot(true);
    _clock.setTimerType(Qt::PreciseTimer);
    // Only one tick is queued at a time: `_tick_waiting` stays set until `_tick` runs, and
    // `_wake_at_next_frame` will not restart the clock meanwhile.
    connect(&_clock, &QTimer::timeout, this, [this] {
        if (!_tick_waiting) {
            _tick_waiting = true;
            _stage->with_stage([this] { _tick(); });
        }
    });
}

void StageAnimator::apply_run_moves(const vok::MoveList& moves) {
    auto slides = std::make_shared<vok::MoveList>();
    // `slides` fills inside the step, so it is only read there; the captured generation drops the
    // whole step if `stop_all` ran before it got to run.
    _stage->with_stage([this, moves, slides, generation = _generation] {
        if (generation != _generation) {
            return;
        }
        for (const vok::MoveRecord& move : moves) {
            if (move.smooth) {
                slides->push_back(move);
                continue;
            }
            // Only an object on screen now takes a relative move.
            if (!_run->drawn(move.name)) {
                continue;
            }
            if (const vok::StageObjectPtr record = _run->record_named(move.name)) {
                record->x = static_cast<double>(move.x);
                record->y = static_cast<double>(move.y);
            }
            // Each jump is redrawn as soon as it is applied, before any slide starts.
            _stage->render_bots();
        }
        if (!slides->empty()) {
            _run_smooth_moves(slides, 0);
        }
    });
}

void StageAnimator::_run_smooth_moves(std::shared_ptr<const vok::MoveList> moves, std::size_t index) {
    // The chain's end: one last redraw and touch check once every slide of the list has played.
    if (index >= moves->size()) {
        _stage->with_stage([this] {
            _stage->render_bots();
            _check_touch();
        });
        return;
    }
    const vok::MoveRecord& move = (*moves)[index];
    // Frame count comes from the move's duration; `_animate_move` raises it to at least one.
    const int steps = stage::frame_count(move.duration);
    _animate_move(move.name, static_cast<double>(move.x), static_cast<double>(move.y), steps,
                  stage::FRAME_INTERVAL_MS, [this, moves, index] { _run_smooth_moves(moves, index + 1); });
}

void StageAnimator::_animate_move(const std::string& name, double x, double y, int steps, int interval,
                                  std::function<void()> callback) {
    auto slide = std::make_shared<Slide>();
    slide->target_x = x;
    slide->target_y = y;
    // Zero or negative steps become one frame, which puts the record straight on its target.
    slide->steps = std::max(1, steps);
    slide->interval = interval;
    slide->callback = std::move(callback);
    _stage->with_stage([this, name, slide, generation = _generation] {
        if (generation != _generation) {
            return;
        }
        slide->record = _run->record_named(name);
        // Nothing to slide: the next record follows one interval later.
        if (!slide->record || (slide->record->x == slide->target_x && slide->record->y == slide->target_y)) {
            _later(slide->interval, std::move(slide->callback));
            return;
        }
        slide->start_x = slide->record->x;
        slide->start_y = slide->record->y;
        // The first frame at once, the others `interval` ms apart.
        const bool done = _step(*slide);
        _stage->render_bots();
        _check_touch();
        if (done) {
            std::function<void()> next = std::move(slide->callback);
            if (next) {
                next();
            }
            return;
        }
        // Only unfinished slides are scheduled and woken for.
        slide->due_ms = _time.elapsed() + slide->interval;
        _sliding.push_back(slide);
        _wake_at_next_frame();
    });
}

bool StageAnimator::_step(Slide& slide) {
    ++slide.frame;
    vok::StageObject& record = *slide.record;
    // The last frame sets the target itself rather than an interpolated value, so rounding never
    // leaves the record short.
    if (slide.frame >= slide.steps) {
        record.x = slide.target_x;
        record.y = slide.target_y;
        return true;
    }
    // Linear, in fractional stage units.
    record.x = stage::frame_position(slide.start_x, slide.target_x, slide.frame, slide.steps);
    record.y = stage::frame_position(slide.start_y, slide.target_y, slide.frame, slide.steps);
    return false;
}

void StageAnimator::_tick() {
    _tick_waiting = false;
    const qint64 now = _time.elapsed();
    std::vector<std::shared_ptr<Slide>> finished;
    bool moved = false;
    for (auto it = _sliding.begin(); it != _sliding.end();) {
        const std::shared_ptr<Slide> slide = *it;
        // Slides not yet due are skipped; the erase below keeps `it` valid while the list shrinks.
        if (slide->due_ms > now + SAME_FRAME_MS) {
            ++it;
            continue;
        }
        moved = true;
        if (_step(*slide)) {
            finished.push_back(slide);
            it = _sliding.erase(it);
        } else {
            // The next frame is timed from this tick, not from the missed due time, so a late tick
            // does not cause a burst of catch-up frames.
            slide->due_ms = now + slide->interval;
            ++it;
        }
    }
    if (moved) {
        _stage->render_bots();
        _check_touch();
    }
    // The next slide of a finished chain starts in this same frame.
    for (const std::shared_ptr<Slide>& slide : finished) {
        std::function<void()> next = std::move(slide->callback);
        if (next) {
            next();
        }
    }
    _wake_at_next_frame();
}

void StageAnimator::_wake_at_next_frame() {
    // While a tick is queued, that tick will call this again when it has run.
    if (_sliding.empty() || _tick_waiting) {
        return;
    }
    qint64 next = _sliding.front()->due_ms;
    for (const std::shared_ptr<Slide>& slide : _sliding) {
        next = std::min(next, slide->due_ms);
    }
    // An overdue frame gives zero, which fires the clock as soon as the event loop can.
    _clock.start(static_cast<int>(std::max<qint64>(0, next - _time.elapsed())));
}

void StageAnimator::_check_touch() {
    _stage->with_stage([this] {
        // Reads the records current at the time the step runs, not those at the time of the call.
        if (vok::StageObjectPtr target = stage::find_touch_target(*_run->records())) {
            emit touch_found(target);
        }
    });
}

void StageAnimator::adopt_records(const vok::StageList& records) {
    for (const std::shared_ptr<Slide>& slide : _sliding) {
        for (const vok::StageObjectPtr& record : records) {
            // Matched by name; the first record of that name in `records` takes over the slide.
            if (slide->record && record->name == slide->record->name) {
                slide->record = record;
                break;
            }
        }
    }
}

void StageAnimator::stop_all() {
    // Queued steps and `_later` callbacks compare their captured generation against this and do
    // nothing once it has moved on.
    ++_generation;
    _sliding.clear();
    _clock.stop();
}

void StageAnimator::_later(int ms, std::function<void()> then) {
    // The generation is captured when scheduled, so a delayed callback after `stop_all` is
    // dropped.
    QTimer::singleShot(ms, this, [this, then = std::move(then), generation = _generation] {
        if (then && generation == _generation) {
            then();
        }
    });
}
