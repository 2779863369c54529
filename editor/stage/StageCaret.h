#pragma once
// The stage caret: a short upright line, #00e5ff and 2 pixels wide, 11 pixels above and
// below the point where the stage was clicked, blinking every 500 ms while the stage
// has the keyboard focus. It only marks that keys typed now reach the program; it does
// not move while they are typed.
//
// It watches the stage for clicks, focus arriving and focus leaving, so the stage itself
// only has to own it. Window thread only.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>

class QGraphicsView;
class CaretLine;

class StageCaret : public QObject {
    Q_OBJECT

public:
    explicit StageCaret(QGraphicsView* stage);
    ~StageCaret() override;

    // A left click on the stage (`pos` in viewport pixels): the stage takes the keyboard
    // and the caret stands at the click point.
    void _on_stage_click(QPointF pos);
    // The focus went elsewhere: the caret goes.
    void _on_stage_focus_out();
    void _draw_caret();
    void _blink_caret();
    void _stop_caret();
    // Draws the caret again when the stage has the focus; clearing the stage deleted it.
    void redraw_if_focused();

    // A press on `button`, one of the stage's drawn widgets, puts the caret where it was pressed.
    void watch_button(QWidget* button);
    bool stage_focused() const { return _stage_focused; }
    // Whether a caret line is on the stage, and whether it shows at this moment.
    bool has_caret() const { return !_caret.isNull(); }
    bool caret_on() const { return _caret_on; }
    QPointF caret_pos() const { return _caret_pos; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGraphicsView* _stage;
    // The scene deletes its items when the stage is cleared; the guard then reads null.
    QPointer<CaretLine> _caret;
    QTimer _caret_timer;
    bool _caret_on = false;
    QPointF _caret_pos;
    bool _stage_focused = false;
};
