/*
 * Ties the Stop button to whatever runs. The start and end signals of the run controller and the
 * body runner all call _refresh, which enables the button only while busy() holds and clears the
 * services' stop switch once nothing runs. stop() sets that switch and rejects every input dialog
 * under the window that carries the input dialog name.
 */
#include "run/StopControl.h"

#include <QInputDialog>
#include <QKeyEvent>
#include <QPushButton>

#include "run/BodyRunner.h"
#include "host/HostServices.h"
#include "run/RunController.h"

StopControl::StopControl(RunController* runner, BodyRunner* bodies, QPushButton* button, QWidget* window)
    : QObject(window), _runner(runner), _bodies(bodies), _button(button), _window(window) {
    connect(_runner, &RunController::run_started, this, &StopControl::_refresh);
    connect(_runner, &RunController::run_finished, this, &StopControl::_refresh);
    connect(_bodies, &BodyRunner::body_started, this, &StopControl::_refresh);
    connect(_bodies, &BodyRunner::click_finished, this, &StopControl::_refresh);
    connect(_bodies, &BodyRunner::touch_finished, this, &StopControl::_refresh);
    connect(_button, &QPushButton::clicked, this, &StopControl::stop);
    _refresh();
}

bool StopControl::busy() const {
    return _runner->running() || _bodies->touch_running();
}

void StopControl::stop() {
    if (!busy()) {
        return;
    }
    _runner->services()->stop_switch().stop();
    // The answer of a cancelled dialog is the empty text; the program's next statement
    // then sees the switch.
    for (QInputDialog* dialog : _window->findChildren<QInputDialog*>(RunController::INPUT_DIALOG_NAME)) {
        dialog->reject();
    }
}

bool StopControl::is_stop_key(const QKeyEvent& event) {
    // The modifiers must equal Control exactly, so Ctrl+Shift+F2 or F2 alone is not the Stop key.
    return event.key() == Qt::Key_F2 && event.modifiers() == Qt::ControlModifier;
}

void StopControl::_refresh() {
    const bool running = busy();
    _button->setEnabled(running);
    if (!running) {
        // The switch is reset only when idle, so a stop set during a run stays set until that
        // run's finished signal arrives.
        _runner->services()->stop_switch().reset();
    }
}
