/*
 * Plays a run's recorded moves on the stage. Plain moves set a record's position at once and
 * redraw. Smooth moves are chained, so each slide starts only when the previous one ends, and
 * every frame is scheduled through a single-shot timer and run inside with_stage. After each
 * redraw the stage is checked for a touch, which is reported through touch_found.
 */
#include "StageAnimator.h"

#include <QTimer>
#include <vector>

#include "StageView.h"
#include "stage_model.h"

// One slide in progress: the record it moves (looked up when it started), where it
// started and where it goes.
struct StageAnimator::Slide {
    vok::StageObjectPtr record;
    double start_x = 0;
    double start_y = 0;
    double target_x = 0;
    double target_y = 0;
    int steps = stage::DEFAULT_STEPS;
    int interval = stage::FRAME_INTERVAL_MS;
    // Counts the frames done so far; when it reaches steps, the slide lands exactly on the target.
    int frame = 0;
    std::function<void()> callback;
};

StageAnimator::StageAnimator(StageView* stage, QObject* parent) : QObject(parent), _stage(stage) {}

void StageAnimator::apply_run_moves(const vok::MoveList& moves) {
    // Smooth moves are collected in their original order and played after all the plain moves of
    // the list, not interleaved with them.
    auto slides = std::make_shared<vok::MoveList>();
    _stage->with_stage([this, moves, slides] {
        for (const vok::MoveRecord& move : moves) {
            if (move.smooth) {
                slides->push_back(move);
                continue;
            }
            // Only an object on screen now takes a relative move.
            if (_stage->_bot_widgets.count(move.name) == 0) {
                continue;
            }
            // Only the first record with that name moves.
            for (const vok::StageObjectPtr& record : *_stage->_buttons) {
                if (record->name == move.name) {
                    record->x = static_cast<double>(move.x);
                    record->y = static_cast<double>(move.y);
                    break;
                }
            }
            _stage->render_bots();
        }
        if (!slides->empty()) {
            _run_smooth_moves(slides, 0);
        }
    });
}

void StageAnimator::_run_smooth_moves(std::shared_ptr<const vok::MoveList> moves, std::size_t index) {
    if (index >= moves->size()) {
        _stage->with_stage([this] {
            _stage->render_bots();
            _check_touch();
        });
        return;
    }
    const vok::MoveRecord& move = (*moves)[index];
    const int steps = stage::frame_count(move.duration);
    _animate_move(move.name, static_cast<double>(move.x), static_cast<double>(move.y), steps,
                  stage::FRAME_INTERVAL_MS, [this, moves, index] { _run_smooth_moves(moves, index + 1); });
}

void StageAnimator::_animate_move(const std::string& name, double x, double y, int steps, int interval,
                                  std::function<void()> callback) {
    auto slide = std::make_shared<Slide>();
    slide->target_x = x;
    slide->target_y = y;
    // A count of zero or less becomes one, so the slide jumps to its target on its first frame.
    slide->steps = std::max(1, steps);
    slide->interval = interval;
    slide->callback = std::move(callback);
    _stage->with_stage([this, name, slide] {
        for (const vok::StageObjectPtr& record : *_stage->_buttons) {
            if (record->name == name) {
                slide->record = record;
                break;
            }
        }
        // Nothing to slide: the next record follows one interval later.
        if (!slide->record || (slide->record->x == slide->target_x && slide->record->y == slide->target_y)) {
            // The chain goes on even when a name is missing, so one absent object does not stop
            // the later slides.
            _later(slide->interval, std::move(slide->callback));
            return;
        }
        slide->start_x = slide->record->x;
        slide->start_y = slide->record->y;
        // The first frame is drawn now, not after an interval. For example, with 3 steps, frames 1
        // and 2 are interpolated and frame 3 sits on the target, two intervals later.
        _frame(slide);
    });
}

// A stage step: moves the record one frame on, redraws and looks for touches.
void StageAnimator::_frame(const std::shared_ptr<Slide>& slide) {
    ++slide->frame;
    vok::StageObject& record = *slide->record;
    if (slide->frame >= slide->steps) {
        // The last frame sets the target itself rather than an interpolated value.
        record.x = slide->target_x;
        record.y = slide->target_y;
        _stage->render_bots();
        _check_touch();
        // The next slide starts in this same frame.
        std::function<void()> callback = std::move(slide->callback);
        if (callback) {
            callback();
        }
        return;
    }
    record.x = stage::frame_position(slide->start_x, slide->target_x, slide->frame, slide->steps);
    record.y = stage::frame_position(slide->start_y, slide->target_y, slide->frame, slide->steps);
    _stage->render_bots();
    _check_touch();
    _later(slide->interval, [this, slide] { _stage->with_stage([this, slide] { _frame(slide); }); });
}

void StageAnimator::_check_touch() {
    _stage->with_stage([this] {
        if (vok::StageObjectPtr target = stage::find_touch_target(*_stage->_buttons)) {
            emit touch_found(target);
        }
    });
}

void StageAnimator::_later(int ms, std::function<void()> then) {
    // With this object as the timer's context, a pending step is dropped if the animator is
    // destroyed first.
    QTimer::singleShot(ms, this, [then = std::move(then)] {
        if (then) {
            then();
        }
    });
}
