/*
 * Starts click and touch bodies on threads of their own and finishes them on the window thread.
 * on_bot_click and _run_touch first offer the event to a live run, then check the running flags.
 * They build a BodyJob from the shared StageRun's environment, records and the stage lock, and
 * give start_body_thread a callback made by _deliver. That callback posts the outcome through
 * HostServices to _finish_click or _finish_touch. A click holds the StageRun's running flag until
 * it ends, while a touch holds only _touch_running. The finishers report a stop or an error, ask
 * for popups, then play the moves.
 */
#include "run/BodyRunner.h"

#include <QPointer>
#include <exception>

#include "host/HostServices.h"
#include "stage/LiveStage.h"
#include "stage/StageAnimator.h"
#include "stage/StageRun.h"
#include "stage/StageView.h"

namespace {

const QString ERROR_TAG = QStringLiteral("error");
const QString INFO_TAG = QStringLiteral("info");
const QString STOPPED_NOTE = QStringLiteral("⏹ 已停止");

// An error as the console shows it: with its line when it has one above 0.
QString error_text(const vok::Diag& error) {
    const QString message = QString::fromStdString(error.message);
    return error.line > 0 ? QStringLiteral("[第 %1 行] %2").arg(error.line).arg(message) : message;
}

}  // namespace

// `_run` is the stage's own shared StageRun, so this runner and the stage read and set one running
// flag.
BodyRunner::BodyRunner(StageView* stage, StageAnimator* animator, std::shared_ptr<HostServices> services,
                       QObject* parent)
    : QObject(parent),
      _stage(stage),
      _animator(animator),
      _run(stage->shared_run()),
      _services(std::move(services)) {}

// The callback keeps HostServices alive through its shared pointer; the QPointer turns null once
// this runner is destroyed, and the member pointer picks which finisher runs.
std::function<void(BodyOutcome)> BodyRunner::_deliver(void (BodyRunner::*finish)(const BodyOutcome&)) {
    // The outcome travels the same queue as the body's printed lines, so it arrives after
    // them; it is dropped when the window side is gone.
    return [services = _services, self = QPointer<BodyRunner>(this), finish](BodyOutcome outcome) {
        services->post([self, finish, outcome = std::move(outcome)] {
            if (self) {
                (self.data()->*finish)(outcome);
            }
        });
    };
}

// The stop switch comes from HostServices, so a Stop that switches it off also reads as stopped
// here.
bool BodyRunner::_stopped() const {
    return _services->stop_switch().stopped();
}

void BodyRunner::on_bot_click(const QString& name, double, double) {
    // During a live run the program may take the click; only when it declines does a click body
    // start.
    if (_live != nullptr && _live->take_click(name.toStdString())) {
        return;
    }
    // An early check before waiting for the stage; it is made again inside.
    if (_run->running()) {
        return;
    }
    const std::string wanted = name.toStdString();
    _stage->with_stage([this, name, wanted] {
        // A run or another click may have started while this step waited for the lock.
        if (_run->running()) {
            return;
        }
        vok::NodeList body;
        // record_named may give null, and the body then stays empty and is only noted.
        if (const vok::StageObjectPtr record = _run->record_named(wanted)) {
            body = record->body;
        }
        if (body.empty()) {
            emit note(QStringLiteral("[bot %1] 没有事件块").arg(name), QStringLiteral("info"));
            return;
        }
        BodyJob job{BodyJob::Kind::click, std::move(body), _run->env(), _run->records(), _stage->lock()};
        // Set before the thread starts and cleared if starting throws, so the flag never stays on
        // without a body to clear it.
        _run->set_running(true);
        try {
            start_body_thread(std::move(job), _deliver(&BodyRunner::_finish_click));
            emit body_started();
        } catch (const std::exception& failure) {
            _run->set_running(false);
            emit note(QStringLiteral("运行时错误: %1").arg(QString::fromUtf8(failure.what())), ERROR_TAG);
        }
    });
}

void BodyRunner::_finish_click(const BodyOutcome& outcome) {
    // Cleared first, so an exception in the reporting below cannot leave clicks shut out.
    _run->set_running(false);
    try {
        // A stop outranks errors: a body ended by Stop reports only the stopped note.
        if (_stopped()) {
            emit note(STOPPED_NOTE, INFO_TAG);
        } else if (outcome.error) {
            emit note(error_text(*outcome.error), ERROR_TAG);
        } else if (outcome.failure) {
            emit note(QStringLiteral("运行时错误: %1").arg(QString::fromStdString(*outcome.failure)), ERROR_TAG);
        }
        if (!outcome.popups.empty()) {
            emit popups_asked(outcome.popups);
        }
        if (!outcome.moves.empty()) {
            // Relative moves play as slides of the default length here.
            _animator->_run_smooth_moves(std::make_shared<const vok::MoveList>(outcome.moves), 0);
        } else {
            // Without moves, the bots are redrawn and touches checked while holding the stage.
            _stage->with_stage([this] {
                _stage->render_bots();
                _animator->_check_touch();
            });
        }
    } catch (...) {
        // The click is over either way.
    }
    // Outside the try, so listeners hear that the click ended even when reporting or animation
    // threw.
    emit click_finished();
}

void BodyRunner::_run_touch(const vok::StageObjectPtr& target) {
    // Only a target that has a touch body is offered to a live run.
    if (target && !target->touch.empty() && _live != nullptr && _live->take_touch(target->name)) {
        return;
    }
    // A touch is dropped when there is no target or body, when a program or click body runs, or
    // while an earlier touch body still runs.
    if (!target || target->touch.empty() || _run->running() || _touch_running) {
        return;
    }
    BodyJob job{BodyJob::Kind::touch, target->touch, _run->env(), _run->records(), _stage->lock()};
    // Set before the thread starts and cleared if starting throws, just as a click does with the
    // running flag.
    _touch_running = true;
    try {
        start_body_thread(std::move(job), _deliver(&BodyRunner::_finish_touch));
        emit body_started();
    } catch (const std::exception& failure) {
        _touch_running = false;
        emit note(QStringLiteral("触碰事件错误: %1").arg(QString::fromUtf8(failure.what())), ERROR_TAG);
    }
}

void BodyRunner::_finish_touch(const BodyOutcome& outcome) {
    // Cleared first, so the next touch can start once this outcome is handled.
    _touch_running = false;
    if (_stopped()) {
        emit note(STOPPED_NOTE, INFO_TAG);
    } else if (outcome.error) {
        emit note(QStringLiteral("触碰事件错误: ") + error_text(*outcome.error), ERROR_TAG);
    } else if (outcome.failure) {
        emit note(QStringLiteral("触碰事件错误: %1").arg(QString::fromStdString(*outcome.failure)), ERROR_TAG);
    }
    if (!outcome.popups.empty()) {
        emit popups_asked(outcome.popups);
    }
    // Its slides play as a click body's do; otherwise no redraw: what the body changed
    // shows at the next one.
    if (!outcome.moves.empty()) {
        _animator->_run_smooth_moves(std::make_shared<const vok::MoveList>(outcome.moves), 0);
    }
    // Emitted after any slides were handed to the animator, not after they have finished playing.
    emit touch_finished();
}
