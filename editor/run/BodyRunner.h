#pragma once
// Runs click bodies and touch bodies on threads of their own against the stage's records
// and the environment of the last run, and takes their outcome back on the window thread.
//
// A click is refused while a program or another click body runs (the stage run's flag). A touch is
// refused while a program or click body runs, and dropped while an earlier touch body is
// still running, so touch bodies never pile up during a slide. A click made while a touch
// body runs starts when that body ends (the body turn of StageLock).

#include <QObject>
#include <QString>
#include <memory>

#include "run/body_thread.h"
#include "vok.h"

class HostServices;
class LiveStage;
class StageAnimator;
class StageRun;
class StageView;

class BodyRunner : public QObject {
    Q_OBJECT

public:
    BodyRunner(StageView* stage, StageAnimator* animator, std::shared_ptr<HostServices> services,
               QObject* parent = nullptr);

    // The click action of a drawn button; x and y (where it was drawn) play no part.
    void on_bot_click(const QString& name, double x, double y);
    // Window thread, when a click body has ended.
    void _finish_click(const BodyOutcome& outcome);
    // Starts the touch body of `target`.
    void _run_touch(const vok::StageObjectPtr& target);

    bool touch_running() const { return _touch_running; }
    // During a live run, clicks and touches go to the program's next rest instead.
    void set_live(LiveStage* live) { _live = live; }

signals:
    // A click or touch body has started on its thread.
    void body_started();
    void click_finished();
    void touch_finished();
    // A body ended that opened or closed popups.
    void popups_asked(const vok::PopupList& popups);
    // A status note or an error of a body for the console, with its style tag.
    void note(const QString& text, const QString& tag);

private:
    // Hands a body's outcome to the window thread behind the lines it printed.
    std::function<void(BodyOutcome)> _deliver(void (BodyRunner::*finish)(const BodyOutcome&));
    void _finish_touch(const BodyOutcome& outcome);
    // Whether Stop ended the body.
    bool _stopped() const;

    StageView* _stage;
    StageAnimator* _animator;
    std::shared_ptr<StageRun> _run;
    std::shared_ptr<HostServices> _services;
    LiveStage* _live = nullptr;
    bool _touch_running = false;
};
