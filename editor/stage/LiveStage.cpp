// The window side of a live stage: frames of a running program drawn at most every 20 ms.
#include "stage/LiveStage.h"

#include <QSettings>
#include <algorithm>

#include "host/PopupWindows.h"
#include "stage/StageAnimator.h"
#include "stage/StageRun.h"
#include "stage/StageView.h"
#include "stage/stage_model.h"

namespace {

const QString SETTING = QStringLiteral("stage/live");
const QString HINT = QStringLiteral("💡 打开舞台上方的「⚡ 实时舞台」，运行时就能看到角色动起来");

QSettings user_settings() {
    return QSettings(QStringLiteral("VOK"), QStringLiteral("VOKEditor"));
}

// An environment that only says whether pressed objects brighten: live labels are
// already filled in.
vok::EnvPtr drawing_env(bool highlight) {
    auto env = std::make_shared<vok::Env>();
    if (highlight) {
        env->set("botlight", vok::Value{true});
    }
    return env;
}

}  // namespace

// The switch is read from the settings once here; later changes go through `set_switched_on`,
// which writes them back.
LiveStage::LiveStage(StageView* stage, StageAnimator* animator, PopupWindows* popups, QObject* parent)
    : QObject(parent),
      _stage(stage),
      _animator(animator),
      _popups(popups),
      _state(stage->shared_run()),
      _switched_on(user_settings().value(SETTING, false).toBool()) {
    // Frames are polled on the window thread at the stage's frame interval, while only a run is
    // live.
    _frames.setInterval(stage::FRAME_INTERVAL_MS);
    connect(&_frames, &QTimer::timeout, this, &LiveStage::_tick);
}

void LiveStage::set_switched_on(bool on) {
    // Setting the same value again neither writes the settings nor emits `switched`.
    if (on == _switched_on) {
        return;
    }
    _switched_on = on;
    user_settings().setValue(SETTING, on);
    emit switched(on);
}

std::shared_ptr<LiveRun> LiveStage::begin_run() {
    // Anything of a previous run is dropped before deciding whether this run is live.
    _run.reset();
    _program_places.clear();
    _opened.clear();
    // The callbacks below run on the program's thread and may outlive this object; the guard lets
    // the queued call do nothing once it is gone.
    QPointer<LiveStage> self(this);
    if (!live()) {
        // Once the hint has been queued and emitted, later runs on a stage that is not live get
        // null. `_hint_given` is set only on the window thread, so the check there emits the hint
        // once even if two hint-only runs were handed out.
        return _hint_given ? nullptr : LiveRun::hint_only([self] {
            QMetaObject::invokeMethod(self, [self] {
                if (self && !self->_hint_given) {
                    self->_hint_given = true;
                    emit self->hint(HINT);
                }
            }, Qt::QueuedConnection);
        });
    }
    // Errors of bodies travel to the window thread as queued signals.
    _run = std::make_shared<LiveRun>(_stage->lock(), [self](const std::string& message) {
        if (self) {
            QMetaObject::invokeMethod(self, [self, text = QString::fromStdString(message)] {
                if (self) {
                    emit self->body_error(text);
                }
            }, Qt::QueuedConnection);
        }
    });
    // Only a live run starts the frame timer; `_tick` stops it again once there is no run.
    _frames.start();
    return _run;
}

bool LiveStage::take_click(const std::string& name) {
    // Without a live run the caller handles the click itself.
    if (!_run) {
        return false;
    }
    _run->queue_body(name, LiveRun::BodyKind::click);
    return true;
}

bool LiveStage::take_touch(const std::string& name) {
    if (!_run) {
        return false;
    }
    _run->queue_body(name, LiveRun::BodyKind::touch);
    return true;
}

void LiveStage::drop_run() {
    _frames.stop();
    _run.reset();
    _program_places.clear();
}

void LiveStage::_tick() {
    // The timer stops itself when the run went away by another path.
    if (!_run) {
        _frames.stop();
        return;
    }
    std::optional<LiveFrame> frame = _run->take_frame();
    if (!frame) {
        // No new frame since the last tick: nothing is redrawn.
        return;
    }
    // The lambda is `mutable` so the frame it owns can be moved into `_apply`.
    _stage->with_stage([this, frame = std::move(*frame)]() mutable { _apply(std::move(frame)); });
}

vok::StageObjectPtr LiveStage::_adopt(const vok::StageObjectPtr& copy) {
    // The window's own record of that name, if the stage already draws one.
    vok::StageObjectPtr mine = _state->record_named(copy->name);
    const std::pair<double, double> place{copy->x, copy->y};
    // Looked up before any insert below, so `known` reflects the previous frame.
    const auto known = _program_places.find(copy->name);
    if (!mine) {
        _program_places[copy->name] = place;
        // A new object: the program's copy itself becomes the window's record.
        return copy;
    }
    // The window's record keeps where slides took it, unless the program put it elsewhere.
    double x = mine->x;
    double y = mine->y;
    // Example: last frame the program had (10, 20) and a slide moved the record to (15, 20); a
    // copy at (10, 20) keeps (15, 20), while one at (30, 20) is a jump and shows at (30, 20).
    if (known == _program_places.end() || known->second != place) {
        x = copy->x;
        y = copy->y;
        _program_places[copy->name] = place;
    }
    *mine = *copy;
    mine->x = x;
    mine->y = y;
    return mine;
}

void LiveStage::_apply(LiveFrame frame) {
    auto records = std::make_shared<vok::StageList>();
    records->reserve(frame.objects.size());
    for (const vok::StageObjectPtr& copy : frame.objects) {
        records->push_back(_adopt(copy));
    }
    _state->set_records(records);
    // A fresh environment each frame carries only the highlight flag.
    _state->set_env(drawing_env(frame.highlight));
    _play_moves(frame.moves);
    _stage->render_bots();
    // The touch check runs after the redraw, on the records just set.
    _animator->_check_touch();
    if (!frame.popups.empty() && _popups != nullptr) {
        // `_opened` collects the popups this run opened, across frames and into `finish_run`.
        _popups->show_popups_in(frame.popups, _opened);
    }
    ++_frames_drawn;
}

void LiveStage::_play_moves(const vok::MoveList& moves) {
    auto slides = std::make_shared<vok::MoveList>();
    for (const vok::MoveRecord& move : moves) {
        if (move.smooth) {
            slides->push_back(move);
        } else if (const vok::StageObjectPtr record = _state->record_named(move.name)) {
            // Jumps overwrite the record's place at once, whether or not it is drawn yet.
            record->x = static_cast<double>(move.x);
            record->y = static_cast<double>(move.y);
        }
    }
    if (!slides->empty() && _animator != nullptr) {
        _animator->_run_smooth_moves(slides, 0);
    }
}

void LiveStage::finish_run(const vok::RunResult& result) {
    _frames.stop();
    // The run is kept in a local so the last frame and its counters stay readable after `_run` is
    // cleared.
    std::shared_ptr<LiveRun> run = std::move(_run);
    _run.reset();
    if (!run) {
        return;
    }
    // The last frame first: what the program did since the frame before.
    if (std::optional<LiveFrame> frame = run->take_frame()) {
        _apply(std::move(*frame));
    }
    // The run's own records stay for clicks after the run; they stand where the live
    // stage has its objects, and slides still playing carry on with them.
    for (const vok::StageObjectPtr& record : *result.stage) {
        // The final records take the places the live stage shows, so handing over does not make
        // objects jump.
        if (const vok::StageObjectPtr shown = _state->record_named(record->name)) {
            record->x = shown->x;
            record->y = shown->y;
        }
    }
    // Slides still playing switch to the final records before those become the stage's records.
    _animator->adopt_records(*result.stage);
    _state->set_records(result.stage);
    _state->set_env(result.env);
    _stage->render_bots();
    // What the program did after its last look: slides of its last statements, a last popup.
    const auto moves_from = static_cast<std::ptrdiff_t>(std::min(run->moves_shown(), result.moves.size()));
    _play_moves(vok::MoveList(result.moves.begin() + moves_from, result.moves.end()));
    const auto popups_from = static_cast<std::ptrdiff_t>(std::min(run->popups_shown(), result.popups.size()));
    if (_popups != nullptr && popups_from < static_cast<std::ptrdiff_t>(result.popups.size())) {
        _popups->show_popups_in(vok::PopupList(result.popups.begin() + popups_from, result.popups.end()), _opened);
    }
    // Clicks that found no rest before the end are passed on, in their queued order, as clicks
    // after a run.
    for (const std::string& name : run->leftover_clicks()) {
        emit click_after_run(QString::fromStdString(name));
    }
}
