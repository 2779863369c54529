#include "window/ZoomControl.h"

#include <QKeySequence>
#include <QSettings>
#include <QShortcut>
#include <QWheelEvent>
#include <algorithm>

#include "code/CodeEditor.h"
#include "run/Console.h"
#include "code/LineNumberArea.h"

namespace {

constexpr int EDITOR_POINTS = 11;
constexpr int CONSOLE_POINTS = 10;
constexpr int WHEEL_NOTCH = 120;

QSettings user_settings() {
    return QSettings(QStringLiteral("VOK"), QStringLiteral("VOKEditor"));
}

}  // namespace

ZoomControl::ZoomControl(QWidget* pane, CodeEditor* editor, LineNumberArea* gutter, Console* console)
    : QObject(pane), _editor(editor), _gutter(gutter), _console(console) {
    _add_shortcuts(pane);
    for (QWidget* view : {_editor->viewport(), _gutter->viewport(), _console->viewport()}) {
        view->installEventFilter(this);
    }
    bool ok = false;
    const int saved = user_settings().value(QLatin1String(SETTINGS_KEY), 0).toInt(&ok);
    _level = std::clamp(ok ? saved : 0, MIN_LEVEL, MAX_LEVEL);
    _apply();
}

void ZoomControl::_add_shortcuts(QWidget* pane) {
    // Ctrl+= is Ctrl+plus without Shift on most keyboards; the keypad's plus and minus
    // match the same shortcuts.
    const struct {
        QList<QKeySequence> keys;
        void (ZoomControl::*action)();
    } bindings[] = {
        {{QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)}, &ZoomControl::zoom_in},
        {{QKeySequence(QKeySequence::ZoomOut)}, &ZoomControl::zoom_out},
        {{QKeySequence(Qt::CTRL | Qt::Key_0)}, &ZoomControl::reset},
    };
    for (const auto& binding : bindings) {
        auto* shortcut = new QShortcut(pane);
        shortcut->setKeys(binding.keys);
        // Only inside the editor pane: keys typed on the stage stay the program's.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, binding.action);
    }
}

void ZoomControl::set_level(int level) {
    level = std::clamp(level, MIN_LEVEL, MAX_LEVEL);
    if (level == _level) {
        return;
    }
    _level = level;
    _apply();
    user_settings().setValue(QLatin1String(SETTINGS_KEY), _level);
}

void ZoomControl::_apply() {
    _editor->set_font_points(EDITOR_POINTS + _level);
    _gutter->set_font_points(EDITOR_POINTS + _level);
    _console->set_font_points(CONSOLE_POINTS + _level);
}

bool ZoomControl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel) {
        return QObject::eventFilter(watched, event);
    }
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (!(wheel->modifiers() & Qt::ControlModifier)) {
        _wheel_rest = 0;
        return false;
    }
    // A notch away from the user zooms in, one toward the user zooms out.
    _wheel_rest += wheel->angleDelta().y();
    const int steps = _wheel_rest / WHEEL_NOTCH;
    _wheel_rest -= steps * WHEEL_NOTCH;
    if (steps != 0) {
        set_level(_level + steps);
    }
    // Consumed either way: the console would otherwise zoom on its own.
    wheel->accept();
    return true;
}
