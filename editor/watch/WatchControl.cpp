// The window side of the step gate: its buttons, keys and pace, the lit line and the
// status bar's note while a program rests.

#include "watch/WatchControl.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <cmath>

#include "code/CodeEditor.h"
#include "host/HostServices.h"
#include "look/Theme.h"
#include "run/BodyRunner.h"
#include "run/RunController.h"
#include "run/StepGate.h"
#include "run/StopControl.h"
#include "stage/LiveStage.h"

namespace {

const QString SLOW_KEY = QStringLiteral("watch/slow_seconds");
// The pace moves in tenths of a second.
constexpr int PACE_STEPS = 10;

QSettings user_settings() {
    return QSettings(QStringLiteral("VOK"), QStringLiteral("VOKEditor"));
}

}  // namespace

WatchControl::WatchControl(Parts parts, QObject* parent)
    : QObject(parent), _parts(std::move(parts)), _gate(std::make_shared<StepGate>()) {
    // Told on the program's thread; the note travels the queue of the program's printed
    // lines, so it arrives in order with them and before the run's end.
    _gate->set_rest_note([services = _parts.runner->services(), self = QPointer<WatchControl>(this)](int line,
                                                                                                   bool paused) {
        services->post([self, line, paused] {
            if (self) {
                self->_rested(line, paused);
            }
        });
    });
    _parts.runner->attach_gate(_gate);
    _controls = _make_controls(_parts.window);
    _pause_key = new QShortcut(QKeySequence(Qt::Key_F6), _parts.window);
    _pause_key->setContext(Qt::WindowShortcut);
    connect(_pause_key, &QShortcut::activated, this, &WatchControl::toggle_pause);
    _step_key = new QShortcut(QKeySequence(Qt::Key_F7), _parts.window);
    _step_key->setContext(Qt::WindowShortcut);
    connect(_step_key, &QShortcut::activated, this, &WatchControl::step);

    connect(_parts.runner, &RunController::run_started, this, &WatchControl::_refresh);
    connect(_parts.runner, &RunController::run_finished, this, &WatchControl::_ended);
    connect(_parts.bodies, &BodyRunner::body_started, this, &WatchControl::_refresh);
    connect(_parts.bodies, &BodyRunner::click_finished, this, &WatchControl::_ended);
    connect(_parts.bodies, &BodyRunner::touch_finished, this, &WatchControl::_ended);

    // Read, not written back: opening a window changes no setting.
    const double remembered = user_settings().value(SLOW_KEY, 0.0).toDouble();
    _apply_slow_seconds(std::isfinite(remembered) ? remembered : 0.0);
    _refresh();
}

WatchControl::~WatchControl() {
    // A program still running is let go at its pace; nothing will light its lines.
    _gate->set_rest_note(nullptr);
    _gate->resume();
}

QPushButton* WatchControl::_make_button(const QString& text, const QString& keys, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAccessibleName(text);
    button->setToolTip(QStringLiteral("%1 (%2)").arg(text, keys));
    button->setFont(theme::mono_font(9));
    button->setStyleSheet(theme::standard_button_style() +
                          QStringLiteral(" QPushButton { padding: 1px 6px; }"
                                         " QPushButton:disabled { color: #6e6e6e; }"));
    button->setCursor(Qt::PointingHandCursor);
    // The keyboard stays in the program text.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QWidget* WatchControl::_make_controls(QWidget* parent) {
    auto* row_widget = new QWidget(parent);
    row_widget->setObjectName(QStringLiteral("watch_controls"));
    row_widget->setAttribute(Qt::WA_StyledBackground);
    row_widget->setStyleSheet(QStringLiteral("#watch_controls { background: #252526; }"));
    _pause = _make_button(QStringLiteral("⏸ 暂停"), QStringLiteral("F6"), row_widget);
    _step = _make_button(QStringLiteral("⏭ 单步"), QStringLiteral("F7"), row_widget);
    _resume = _make_button(QStringLiteral("▶ 继续"), QStringLiteral("F6"), row_widget);
    connect(_pause, &QPushButton::clicked, this, &WatchControl::pause);
    connect(_step, &QPushButton::clicked, this, &WatchControl::step);
    connect(_resume, &QPushButton::clicked, this, &WatchControl::resume);

    // The turtle alone names the slider in the row, so that the row fits the editor's
    // narrowest width; its full name is in the tooltip and for assistive tools.
    auto* slow_name = new QLabel(QStringLiteral("🐢"), row_widget);
    slow_name->setToolTip(QStringLiteral("🐢 慢动作"));
    slow_name->setTextFormat(Qt::PlainText);
    slow_name->setFont(theme::mono_font(9));
    slow_name->setStyleSheet(QStringLiteral("color: #ccc;"));
    _slow = new QSlider(Qt::Horizontal, row_widget);
    _slow->setObjectName(QStringLiteral("slow_motion"));
    _slow->setAccessibleName(QStringLiteral("🐢 慢动作"));
    _slow->setAccessibleDescription(QStringLiteral("每句之间停多久：0 是全速，最多 1 秒"));
    _slow->setRange(0, PACE_STEPS);
    _slow->setPageStep(1);
    _slow->setFixedWidth(64);
    _slow->setToolTip(QStringLiteral("🐢 慢动作"));
    _slow->setFocusPolicy(Qt::StrongFocus);
    slow_name->setBuddy(_slow);
    connect(_slow, &QSlider::valueChanged, this,
            [this](int tenths) { set_slow_seconds(static_cast<double>(tenths) / PACE_STEPS); });
    _pace = new QLabel(row_widget);
    _pace->setTextFormat(Qt::PlainText);
    _pace->setFont(theme::mono_font(9));
    _pace->setStyleSheet(QStringLiteral("color: #ccc;"));
    _pace->setMinimumWidth(_pace->fontMetrics().horizontalAdvance(QStringLiteral("0.0 秒/句")));

    auto* row = new QHBoxLayout(row_widget);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(3);
    row->addWidget(_pause);
    row->addWidget(_step);
    row->addWidget(_resume);
    row->addSpacing(8);
    row->addWidget(slow_name);
    row->addWidget(_slow);
    row->addWidget(_pace);
    return row_widget;
}

void WatchControl::pause() {
    if (_gate->paused()) {
        return;
    }
    _armed = !_parts.stopper->busy();
    _gate->pause();
    _update_live();
    _refresh();
}

void WatchControl::step() {
    if (!_gate->paused() && !_armed) {
        return;
    }
    _gate->step();
    _update_live();
    _refresh();
}

void WatchControl::resume() {
    _armed = false;
    _gate->resume();
    _parts.editor->show_current_line(0);
    if (_parts.restore_status) {
        _parts.restore_status();
    }
    _update_live();
    _refresh();
}

void WatchControl::toggle_pause() {
    if (_gate->paused() || _armed) {
        resume();
    } else {
        pause();
    }
}

void WatchControl::set_breakpoints(const std::set<int>& lines) {
    _gate->set_breakpoints(lines);
    _update_live();
}

void WatchControl::set_slow_seconds(double seconds) {
    _apply_slow_seconds(seconds);
    user_settings().setValue(SLOW_KEY, _gate->slow_seconds());
}

void WatchControl::_apply_slow_seconds(double seconds) {
    _gate->set_slow_seconds(seconds);
    const int tenths = static_cast<int>(std::lround(_gate->slow_seconds() * PACE_STEPS));
    if (_slow->value() != tenths) {
        // The slider's own signal comes back through set_slow_seconds, which saves the pace.
        const QSignalBlocker quiet(_slow);
        _slow->setValue(tenths);
    }
    _show_pace();
    _update_live();
}

double WatchControl::slow_seconds() const {
    return _gate->slow_seconds();
}

bool WatchControl::paused() const {
    return _gate->paused();
}

int WatchControl::resting_line() const {
    return _parts.editor->current_line();
}

void WatchControl::yield_pause_key_to(QWidget* other) {
    _key_owner = other;
    other->installEventFilter(this);
    _pause_key->setEnabled(!other->isVisible());
}

bool WatchControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _key_owner && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        _pause_key->setEnabled(event->type() == QEvent::Hide);
    }
    return QObject::eventFilter(watched, event);
}

void WatchControl::_rested(int line, bool paused) {
    // A note that comes after the user went on (or the run ended) is stale.
    if (!_parts.stopper->busy() || (paused && !_gate->paused()) || (!paused && _gate->slow_seconds() <= 0.0)) {
        return;
    }
    _parts.editor->show_current_line(line);
    if (paused) {
        _parts.status->setText(QStringLiteral("⏸ 第 %1 行").arg(line));
    }
    _refresh();
}

void WatchControl::_ended() {
    if (_parts.stopper->busy()) {
        _refresh();
        return;
    }
    // A step or pause asked for the run that ended does not carry over to the next one.
    if (!_armed) {
        _gate->resume();
    }
    _parts.editor->show_current_line(0);
    if (_parts.restore_status) {
        _parts.restore_status();
    }
    _update_live();
    _refresh();
}

void WatchControl::_refresh() {
    const bool paused = _gate->paused();
    _pause->setEnabled(!paused && !_armed);
    _step->setEnabled(paused || _armed);
    _resume->setEnabled(paused || _armed);
}

void WatchControl::_show_pace() {
    const double seconds = _gate->slow_seconds();
    _pace->setText(seconds > 0.0 ? QStringLiteral("%1 秒/句").arg(seconds, 0, 'f', 1) : QStringLiteral("全速"));
}

void WatchControl::_update_live() {
    if (_parts.live != nullptr) {
        _parts.live->set_force_live(_armed || _gate->watching());
    }
}
