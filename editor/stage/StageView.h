#pragma once
// The stage: a 480 by 360 unit canvas with its origin at the centre, on which the
// program's buttons and items stand as push buttons. It draws the records of its stage
// run (see StageRun), fills in the run's map of drawn widgets and loads the images.
//
// A redraw shows exactly what the records say, as if every widget were built afresh:
// labels, colours and places are worked out again, images are looked up on disk again
// (so a failing image is reported at every redraw and a changed file shows at the next
// one). Only widgets whose look did not change are kept as they are, so a frame of a
// slide costs little.
//
// Everything here runs on the window thread. Steps that read or change the records go
// through `with_stage`, which holds the stage lock while they run (see StageLock).

#include <QDateTime>
#include <QGraphicsView>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "stage/StageLock.h"
#include "stage/StageRun.h"
#include "vok.h"

class StageCaret;
class QGraphicsScene;
class QPushButton;
class StageButton;

class StageView : public QGraphicsView {
    Q_OBJECT

public:
    explicit StageView(QWidget* parent = nullptr);
    ~StageView() override;

    // The folder relative image paths are read from: the open file's folder, or empty.
    void set_base_folder(std::function<QString()> folder) { _base_folder = std::move(folder); }

    // Runs `step` holding the stage lock: now when the lock is free, else a few
    // milliseconds later, after the steps already waiting; never blocks.
    void with_stage(std::function<void()> step);

    // Redraws the stage from the run's records.
    void render_bots();
    // Deletes every item and object widget from the stage and empties the name map.
    void clear_stage();
    // Another program took the editor: its predecessor's objects and environment go, so
    // nothing of it is drawn or clicked again.
    void forget_program();
    // The canvas was resized: removes grid items (the stage draws none).
    void _draw_stage_grid();

    struct ButtonImage {
        QImage image;   // 48 by 48, or null on failure
        QString error;  // why there is no image
    };
    // The image of a button: `path` as written, relative to `base_dir` unless absolute.
    ButtonImage _load_button_image(const QString& path, const QString& base_dir);

    const std::shared_ptr<StageLock>& lock() const { return _lock; }
    // The caret that shows while the stage takes the keys.
    StageCaret* caret() const { return _stage_caret; }

    // What the stage shows and whether something runs; shared with the parts that run
    // programs and bodies and play moves.
    StageRun& run() const { return *_run; }
    const std::shared_ptr<StageRun>& shared_run() const { return _run; }

signals:
    // A drawn clickable object was clicked; x and y are its coordinates at drawing time.
    void bot_clicked(const QString& name, double x, double y);
    // A redraw has put the widgets where the records say.
    void redrawn();
    // A status note for the console (an image that failed to load).
    void note(const QString& text);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // One drawn widget and what it shows, so a redraw changes only what differs.
    struct Slot {
        StageButton* widget = nullptr;
        QString name;
        QString label;
        QString fill;
        QString pressed_fill;
        bool clickable = true;
        qint64 image_key = 0;
        QSize size;
        bool configured = false;
        double x = 0;
        double y = 0;
    };
    // A decoded image as it stood on disk.
    struct CachedImage {
        qint64 size = 0;
        QDateTime modified;
        ButtonImage result;
    };

    void _redraw();
    void _run_pending();
    void _update_slot(Slot& slot, const Slot& wanted, const QImage& image, QPointF centre);
    // The object's picture, or a null image after logging why there is none.
    QImage _image_for(const QString& name, const QString& path, const QString& base);
    StageButton* _new_widget(int index);
    ButtonImage _decode(const QString& full_path);

    QGraphicsScene* _scene;
    StageCaret* _stage_caret = nullptr;
    std::function<QString()> _base_folder;
    std::shared_ptr<StageLock> _lock = std::make_shared<StageLock>();
    std::shared_ptr<StageRun> _run = std::make_shared<StageRun>();
    std::deque<std::function<void()>> _pending;
    QTimer _retry;
    std::vector<Slot> _slots;
    QHash<QString, CachedImage> _image_cache;
};
