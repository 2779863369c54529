#pragma once
// The stage: a 480 by 360 unit canvas with its origin at the centre. For now an empty
// canvas that a run clears; objects are drawn on it by the stage view proper.

#include <QGraphicsView>

class QGraphicsScene;

class StageView : public QGraphicsView {
    Q_OBJECT

public:
    explicit StageView(QWidget* parent = nullptr);

    // Deletes every item from the stage.
    void clear_stage();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QGraphicsScene* _scene;
};
