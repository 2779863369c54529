#pragma once
// Turns the run button into a run: clears the console and the stage, runs the program on
// a background thread with the editor's host services, shows printed lines while it
// runs and, when it ends, its errors or its success.
//
// The run worker owns no widget and only reports back through plain tasks posted to the
// window thread (see HostServices), which run while this object lives. It is a detached thread so that it never keeps the process alive: the
// entry ends the process at once when the window closes while a worker still runs.

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vok.h"

class AnswerSlot;
class CodeEditor;
class LiveRun;
class LiveStage;
class Console;
class HostServices;
class PopupWindows;
class StageAnimator;
class MusicDevice;
class StageView;
class StepGate;
class QWidget;
struct WindowSide;

class RunController : public QObject {
    Q_OBJECT

public:
    RunController(CodeEditor* editor, Console* output, StageView* stage, QWidget* window);
    ~RunController() override;

    // Starts a run of the editor's text, or says that one is still in progress.
    void run_code();

    // The parts that show a run's objects, moves and popups when it ends.
    void attach_stage(StageAnimator* animator, PopupWindows* popups);
    // The part that mirrors a run on the stage while it runs, when the stage is live.
    void attach_live(LiveStage* live) { _live = live; }
    // The gate every statement of a run and of its event bodies passes (pause, step, pace).
    void attach_gate(std::shared_ptr<StepGate> gate) { _gate = std::move(gate); }
    // Called on the program's thread before each statement with the environment, and again
    // with `rests` true when the program is about to rest there (paused or slowed).
    using VariablesLook = std::function<void(const vok::Env& env, bool rests)>;
    void attach_variables(VariablesLook look) { _variables = std::move(look); }

    bool running() const;
    const vok::StageListPtr& buttons() const;
    const vok::EnvPtr& env() const;
    const std::shared_ptr<HostServices>& services() const { return _services; }

    // Run workers that have not finished yet, in the whole process.
    static int workers_alive();

    // Window thread: a printed line reaches the console.
    void _append_output(const QString& text, std::optional<int> color);
    // Window thread: ends a run with the six results of run_vok.
    void _finish_run(const vok::RunResult& result);
    // Another program took the editor: the run now going still ends as usual, but its
    // objects, moves and popups are not shown, nor kept for clicks.
    void drop_stage_of_current_run();
    // The object name of the input dialogs, by which Stop finds them.
    static constexpr char INPUT_DIALOG_NAME[] = "vok_input";
    // Window thread: the text prompt of an input statement; the answer goes to `slot`.
    void _open_input_dialog(const QString& prompt, const std::shared_ptr<AnswerSlot>& slot);
    // Window thread: a status note in the console.
    void _log(const QString& text, const QString& tag);
    // The one music device of the editor (window thread).
    MusicDevice* music_device() const { return _music_device; }
    // The text of the run now going, or of the last one.
    const std::string& run_program() const { return _run_program; }
    // Whether the last run that ended did so without errors and without being stopped.
    bool last_run_ended_well() const { return _ended_well; }

signals:
    void run_started();
    void run_finished();
    // A printed line was appended; `while_running` tells whether its run was still going.
    void line_printed(const QString& text, bool while_running);

private:
    // What the host services call on the window thread.
    WindowSide _window_side();
    void _start_worker(std::string program, std::shared_ptr<LiveRun> live);
    // The callbacks of a run: the services', passed through the live stage and the gate.
    vok::HostCallbacks _run_callbacks(const std::shared_ptr<LiveRun>& live) const;
    void _show_stage(const vok::RunResult& result);
    // The errors of a run, each followed by its hint; the lines they name are marked.
    void _show_errors(const std::vector<vok::Diag>& errors);

    CodeEditor* _editor;
    Console* _output;
    StageView* _stage;
    StageAnimator* _animator = nullptr;
    PopupWindows* _popups = nullptr;
    LiveStage* _live = nullptr;
    std::shared_ptr<StepGate> _gate;
    VariablesLook _variables;
    QPointer<QWidget> _window;
    std::shared_ptr<HostServices> _services;
    MusicDevice* _music_device;
    // Whether the run now going shows its stage when it ends.
    bool _show_stage_when_done = true;
    // The text of the run now going (or the last one), which its errors' hints read.
    std::string _run_program;
    bool _ended_well = true;

    static std::atomic<int> _workers;
};
