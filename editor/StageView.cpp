#include "StageView.h"

#include <QGraphicsScene>
#include <QResizeEvent>

StageView::StageView(QWidget* parent) : QGraphicsView(parent), _scene(new QGraphicsScene(this)) {
    setObjectName(QStringLiteral("stage"));
    setAccessibleName(QStringLiteral("舞台"));
    setScene(_scene);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(QColor(0x0e, 0x0e, 0x1a));
    setStyleSheet(QStringLiteral("QGraphicsView { background: #0e0e1a; border: none; }"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A canvas takes the keyboard when clicked; no focus border is drawn.
    setFocusPolicy(Qt::ClickFocus);
    setRenderHint(QPainter::Antialiasing);
}

void StageView::clear_stage() {
    _scene->clear();
}

void StageView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    // Canvas coordinates are pixels from the top-left corner, as on a plain canvas.
    _scene->setSceneRect(0, 0, event->size().width(), event->size().height());
}
