#pragma once
// The controls for watching a program think: "⏸ 暂停" stops it before its next statement,
// "⏭ 单步" runs one statement and pauses again, "▶ 继续" goes on (F6 pauses and goes on,
// F7 steps), and "🐢 慢动作" sets a pace of 0 to 1 second per statement, remembered in
// the settings. While the program rests (paused or slowed) its line is lit in the code
// editor, and while paused the status bar says "⏸ 第 N 行". At full speed nothing is
// lit, so nothing flickers. Pausing with nothing running makes the next run pause before
// its first statement.
//
// The gate itself (StepGate) runs on the program's thread; this is its window side.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <set>

class BodyRunner;
class CodeEditor;
class LiveStage;
class QLabel;
class QPushButton;
class QShortcut;
class QSlider;
class QWidget;
class RunController;
class StepGate;
class StopControl;

class WatchControl : public QObject {
    Q_OBJECT

public:
    struct Parts {
        RunController* runner = nullptr;
        BodyRunner* bodies = nullptr;
        StopControl* stopper = nullptr;
        CodeEditor* editor = nullptr;
        LiveStage* live = nullptr;
        QLabel* status = nullptr;
        // Puts the status bar's usual text back once the program no longer rests.
        std::function<void()> restore_status;
        // Where the buttons, the pace and the keys live.
        QWidget* window = nullptr;
    };
    explicit WatchControl(Parts parts, QObject* parent = nullptr);
    ~WatchControl() override;

    // The row of buttons and the pace, for the window to place.
    QWidget* controls() const { return _controls; }

    void pause();
    void step();
    void resume();
    // F6: pauses what runs, or goes on when it is paused.
    void toggle_pause();
    // A program pauses before a statement on one of these lines (1-based).
    void set_breakpoints(const std::set<int>& lines);
    // 0 (full speed) to 1 second per statement; remembered.
    void set_slow_seconds(double seconds);
    double slow_seconds() const;
    bool paused() const;
    // The line lit now, 0 when none.
    int resting_line() const;

    // F6 belongs to `other` while it shows (the recovery bar takes the keyboard with it).
    void yield_pause_key_to(QWidget* other);

    QPushButton* pause_button() const { return _pause; }
    QPushButton* step_button() const { return _step; }
    QPushButton* resume_button() const { return _resume; }
    QSlider* slow_slider() const { return _slow; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Sets the pace on the gate, the slider and the label without saving it.
    void _apply_slow_seconds(double seconds);
    QWidget* _make_controls(QWidget* parent);
    QPushButton* _make_button(const QString& text, const QString& keys, QWidget* parent);
    // Window thread: the program rests at `line`, paused or only slowed.
    void _rested(int line, bool paused);
    // A run or body ended: the light and the status go, the next run starts at full speed.
    void _ended();
    void _refresh();
    void _show_pace();
    // Stepping and slow motion show the stage live, whatever its switch says.
    void _update_live();

    Parts _parts;
    std::shared_ptr<StepGate> _gate;
    QWidget* _controls = nullptr;
    QPushButton* _pause = nullptr;
    QPushButton* _step = nullptr;
    QPushButton* _resume = nullptr;
    QSlider* _slow = nullptr;
    QLabel* _pace = nullptr;
    QShortcut* _pause_key = nullptr;
    QShortcut* _step_key = nullptr;
    QWidget* _key_owner = nullptr;
    // Paused with nothing running: the next run pauses at its first statement.
    bool _armed = false;
};
