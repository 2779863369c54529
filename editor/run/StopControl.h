#pragma once
// The Stop button and its key (Ctrl+F2): ends the running program or click or touch body.
// The button is enabled exactly while one runs. Stop sets the switch the interpreter
// checks, wakes a `wait`, and closes an input dialog that waits for an answer; the run
// or body then ends as usual, and its closing line reads "⏹ 已停止".
//
// Window thread only.

#include <QObject>

class BodyRunner;
class HostServices;
class QKeyEvent;
class QPushButton;
class QWidget;
class RunController;

class StopControl : public QObject {
    Q_OBJECT

public:
    StopControl(RunController* runner, BodyRunner* bodies, QPushButton* button, QWidget* window);

    // Whether a program or an event body is running.
    bool busy() const;
    // Ends what runs; nothing when nothing runs.
    void stop();

    // Whether a key press is the Stop key.
    static bool is_stop_key(const QKeyEvent& event);

private:
    // Follows what runs: enables the button, and once nothing runs, clears the switch
    // for the next run.
    void _refresh();

    RunController* _runner;
    BodyRunner* _bodies;
    QPushButton* _button;
    QWidget* _window;
};
