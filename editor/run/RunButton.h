#pragma once
// The run button of the toolbar. While a program or an event body runs it says so and
// stops looking pressable, so a program waiting in `wait(30)` never looks frozen.

#include <QPushButton>

class RunButton : public QPushButton {
    Q_OBJECT

public:
    explicit RunButton(QWidget* parent = nullptr);

    // Switches between "▶ 运行" and the running state "⏳ 运行中".
    void set_running(bool running);
    bool is_running() const { return _running; }

private:
    bool _running = false;
};
