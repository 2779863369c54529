#pragma once
// The window side of a live stage: while a program runs, the stage mirrors it. Objects
// appear when their declaration runs, hides, shows and jumps show at once, slides play when
// their statement runs, popups open when their block runs and labels show the current
// values. Frames come from the program's thread (see LiveRun) and are drawn at most every
// 20 ms; clicks and touches made meanwhile run at the program's next rest.
//
// The stage is live when the user's switch is on, or whenever `set_force_live` says so
// (stepping and slow motion show the stage whatever the switch says).

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "stage/LiveRun.h"
#include "vok.h"

class PopupWindows;
class StageAnimator;
class StageRun;
class StageView;
class QWidget;

class LiveStage : public QObject {
    Q_OBJECT

public:
    LiveStage(StageView* stage, StageAnimator* animator, PopupWindows* popups, QObject* parent = nullptr);

    // The user's switch, remembered in the settings.
    bool switched_on() const { return _switched_on; }
    void set_switched_on(bool on);
    // Live whatever the switch says, while `force` holds.
    void set_force_live(bool force) { _force_live = force; }
    bool live() const { return _switched_on || _force_live; }

    // A run starts: its link to the program's thread. On a stage that is not live the link
    // mirrors nothing and only gives the hint, once per editor; then null.
    std::shared_ptr<LiveRun> begin_run();
    // Whether a run now mirrors its stage.
    bool mirroring() const { return _run != nullptr; }
    // A click during a live run: queued for the program's next rest. False when no live run goes.
    bool take_click(const std::string& name);
    // A touch found during a live run: queued the same way. False when no live run goes.
    bool take_touch(const std::string& name);
    // The run has ended: its final records are drawn where the live stage left its
    // objects, then what it did after the last frame plays. Clicks still queued are
    // sent on through `click_after_run`.
    void finish_run(const vok::RunResult& result);
    // Another program took the editor: nothing of the live run is shown any more.
    void drop_run();

    // Frames drawn so far (for tests and benchmarks).
    int frames_drawn() const { return _frames_drawn; }

signals:
    void switched(bool on);
    // A body run at a rest ended with this error.
    void body_error(const QString& message);
    // A click made during the run that found no rest before its end: it runs now, as a
    // click after a run does.
    void click_after_run(const QString& name);
    // Once per editor, in the info style: how to see a waiting program's objects move.
    void hint(const QString& text);

private:
    void _tick();
    void _apply(LiveFrame frame);
    // The window's record of `copy`: the one already drawn, or a new one.
    vok::StageObjectPtr _adopt(const vok::StageObjectPtr& copy);
    // Moves that jump (no slide) put their object at once; slides play in order.
    void _play_moves(const vok::MoveList& moves);

    StageView* _stage;
    StageAnimator* _animator;
    PopupWindows* _popups;
    std::shared_ptr<StageRun> _state;
    bool _switched_on = false;
    bool _force_live = false;
    std::shared_ptr<LiveRun> _run;
    QTimer _frames;
    // Where the program last had each object: a change there is a jump to show.
    std::map<std::string, std::pair<double, double>> _program_places;
    // The popups this run opened, so that a later "die" closes them.
    std::vector<QPointer<QWidget>> _opened;
    int _frames_drawn = 0;
    bool _hint_given = false;
};
