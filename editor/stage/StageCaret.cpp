#include "stage/StageCaret.h"

#include <QFocusEvent>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int BLINK_MS = 500;
constexpr qreal HALF_HEIGHT = 11;
constexpr qreal WIDTH = 2;
const QColor CARET_COLOUR(0x00, 0xe5, 0xff);  // #00e5ff
// The item tag, under the key the stage's items keep their tags.
constexpr int TAG_KEY = 0;

}  // namespace

// The caret line as a scene item that can be watched for its deletion.
class CaretLine : public QGraphicsObject {
public:
    QRectF boundingRect() const override {
        return QRectF(-WIDTH, -HALF_HEIGHT - WIDTH, 2 * WIDTH, 2 * (HALF_HEIGHT + WIDTH));
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        painter->setPen(QPen(CARET_COLOUR, WIDTH, Qt::SolidLine, Qt::FlatCap));
        painter->drawLine(QPointF(0, -HALF_HEIGHT), QPointF(0, HALF_HEIGHT));
    }
};

StageCaret::StageCaret(QGraphicsView* stage) : QObject(stage), _stage(stage) {
    _caret_timer.setSingleShot(true);
    _caret_timer.setInterval(BLINK_MS);
    connect(&_caret_timer, &QTimer::timeout, this, &StageCaret::_blink_caret);
    _stage->installEventFilter(this);
    _stage->viewport()->installEventFilter(this);
}

StageCaret::~StageCaret() {
    _caret_timer.stop();
}

bool StageCaret::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        if (mouse->button() != Qt::LeftButton || widget == nullptr) {
            break;
        }
        if (watched == _stage->viewport()) {
            _on_stage_click(mouse->position());
        } else if (widget->parentWidget() == _stage->viewport()) {
            // A button takes the click, the stage the keys: the caret shows where the click was.
            _on_stage_click(QPointF(widget->mapTo(_stage->viewport(), mouse->position().toPoint())));
        }
        break;
    }
    case QEvent::FocusIn:
        // Focus that came another way (the keyboard, a window coming back) shows
        // the caret as well, at the centre, so keys are never taken without a sign.
        if (watched == _stage && !_stage_focused) {
            _stage_focused = true;
            _caret_pos = QPointF(_stage->viewport()->width() / 2, _stage->viewport()->height() / 2);
            _draw_caret();
        }
        break;
    case QEvent::FocusOut:
        // While a dialog or another window is in front, the stage keeps its place as the
        // window's focus and takes the keys again when the window comes back.
        if (watched == _stage) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                _on_stage_focus_out();
            }
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void StageCaret::watch_button(QWidget* button) {
    button->installEventFilter(this);
}

void StageCaret::_on_stage_click(QPointF pos) {
    _stage->setFocus(Qt::MouseFocusReason);
    _stage_focused = true;
    _caret_pos = pos;
    _draw_caret();
}

void StageCaret::_on_stage_focus_out() {
    _stage_focused = false;
    _stop_caret();
}

void StageCaret::_draw_caret() {
    _stop_caret();
    QGraphicsScene* scene = _stage->scene();
    if (scene == nullptr) {
        return;
    }
    auto* line = new CaretLine;
    line->setData(TAG_KEY, QStringLiteral("caret"));
    line->setZValue(1);
    // Scene coordinates are viewport pixels from the top-left corner.
    line->setPos(_stage->mapToScene(_caret_pos.toPoint()));
    scene->addItem(line);
    _caret = line;
    _caret_on = true;
    _caret_timer.start();
}

void StageCaret::_blink_caret() {
    if (_caret.isNull()) {
        _caret_on = false;
        return;
    }
    _caret_on = !_caret_on;
    _caret->setVisible(_caret_on);
    _caret_timer.start();
}

void StageCaret::_stop_caret() {
    _caret_timer.stop();
    delete _caret.data();
    _caret = nullptr;
    _caret_on = false;
}

void StageCaret::redraw_if_focused() {
    if (_stage_focused) {
        _draw_caret();
    }
}
