#include "stage/StageView.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QPushButton>
#include <QKeyEvent>
#include <QResizeEvent>
#include <cmath>

#include "stage/StageButton.h"
#include "stage/StageCaret.h"
#include "stage/lanczos.h"
#include "stage/stage_model.h"

namespace {

constexpr int IMAGE_SIDE = 48;
// How soon a step that found the lock taken is tried again.
constexpr int RETRY_MS = 2;
// Decoded images kept at most; the cache is emptied when it grows past this.
constexpr int IMAGE_CACHE_LIMIT = 256;
constexpr int GRID_TAG_KEY = 0;

const QString DECODER_NAME = QStringLiteral("QImageReader");

QString reader_error_kind(QImageReader::ImageReaderError error) {
    switch (error) {
    case QImageReader::FileNotFoundError:
        return QStringLiteral("FileNotFoundError");
    case QImageReader::DeviceError:
        return QStringLiteral("DeviceError");
    case QImageReader::UnsupportedFormatError:
        return QStringLiteral("UnsupportedFormatError");
    case QImageReader::InvalidDataError:
        return QStringLiteral("InvalidDataError");
    case QImageReader::UnknownError:
        break;
    }
    return QStringLiteral("UnknownError");
}

// The decoded picture in one of the three pixel modes the resampler takes: 8-bit grey
// stays grey, colour without transparency becomes RGB, everything else (transparency,
// palettes, one-bit and 16-bit grey) becomes RGBA.
QImage in_resampling_mode(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB888:
    case QImage::Format_RGBA8888:
        return image;
    case QImage::Format_Indexed8:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Grayscale16:
    case QImage::Format_Alpha8:
        return image.convertToFormat(QImage::Format_RGBA8888);
    default:
        break;
    }
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
}

// A failing step must neither keep the lock nor stop the steps behind it.
void run_step(const std::function<void()>& step) {
    try {
        step();
    } catch (...) {
        // A failing step leaves the stage as it was; the next redraw shows the records.
    }
}

}  // namespace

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
    _stage_caret = new StageCaret(this);

    _retry.setSingleShot(true);
    _retry.setInterval(RETRY_MS);
    connect(&_retry, &QTimer::timeout, this, &StageView::_run_pending);
}

StageView::~StageView() = default;

// ---------------------------------------------------------------------------------------
// The lock, window side.

void StageView::with_stage(std::function<void()> step) {
    // Inside a step already (a redraw asked for by a frame): run it now.
    if (_lock->held_here()) {
        run_step(step);
        return;
    }
    if (_pending.empty() && _lock->try_enter()) {
        run_step(step);
        _lock->leave();
        return;
    }
    _pending.push_back(std::move(step));
    if (!_retry.isActive()) {
        _retry.start();
    }
}

void StageView::_run_pending() {
    if (!_lock->try_enter()) {
        _retry.start();
        return;
    }
    while (!_pending.empty()) {
        std::function<void()> step = std::move(_pending.front());
        _pending.pop_front();
        run_step(step);
    }
    _lock->leave();
}

// ---------------------------------------------------------------------------------------
// Drawing.

void StageView::render_bots() {
    with_stage([this] { _redraw(); });
}

void StageView::clear_stage() {
    _scene->clear();
    for (Slot& slot : _slots) {
        delete slot.widget;
    }
    _slots.clear();
    _run->forget_widgets();
}

void StageView::forget_program() {
    with_stage([this] {
        clear_stage();
        _run->forget_program();
    });
}

void StageView::_draw_stage_grid() {
    for (QGraphicsItem* item : _scene->items()) {
        if (item->data(GRID_TAG_KEY).toString() == QLatin1String("grid")) {
            _scene->removeItem(item);
            delete item;
        }
    }
}

bool StageView::event(QEvent* event) {
    // Tab and Shift+Tab are keys for the program while the stage has the keyboard; they
    // do not move the focus on (the window has recorded them already). With Ctrl they do.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && !key->modifiers().testFlag(Qt::ControlModifier)) {
            key->accept();
            return true;
        }
        if (tab) {
            focusNextPrevChild(key->key() == Qt::Key_Tab && !key->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        }
    }
    return QGraphicsView::event(event);
}

void StageView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    // Canvas coordinates are pixels from the top-left corner, as on a plain canvas.
    _scene->setSceneRect(0, 0, event->size().width(), event->size().height());
    _draw_stage_grid();
    // Objects stand at pixels measured from the centre: drawn again, they move with a new
    // size, so none is left outside the canvas or out of reach (after full-stage mode, say).
    // Nothing drawn, nothing to move: a cleared stage shows no earlier run's objects.
    if (!_slots.empty() && event->oldSize() != event->size()) {
        render_bots();
    }
}

void StageView::_redraw() {
    _run->forget_widgets();
    const std::vector<stage::DrawnObject> drawn =
        stage::layout_stage(*_run->records(), *_run->env(), viewport()->width(), viewport()->height());
    const QString base = _base_folder ? _base_folder() : QString();

    size_t index = 0;
    for (const stage::DrawnObject& object : drawn) {
        const vok::StageObject& record = *object.record;
        Slot wanted;
        wanted.name = QString::fromStdString(record.name);
        wanted.label = QString::fromStdString(object.label);
        wanted.fill = QString::fromStdString(object.fill);
        wanted.pressed_fill = QString::fromStdString(object.pressed_fill);
        wanted.clickable = object.clickable;
        wanted.x = object.x;
        wanted.y = object.y;
        const QImage image = record.image ? _image_for(wanted.name, QString::fromStdString(*record.image), base) : QImage();
        wanted.image_key = image.cacheKey();

        if (index == _slots.size()) {
            _slots.push_back(Slot{});
            _slots.back().widget = _new_widget(static_cast<int>(index));
        }
        _update_slot(_slots[index], wanted, image, QPointF(object.centre.x, object.centre.y));
        _run->set_widget(record.name, _slots[index].widget);
        ++index;
    }
    while (_slots.size() > index) {
        delete _slots.back().widget;
        _slots.pop_back();
    }
    emit redrawn();
}

QImage StageView::_image_for(const QString& name, const QString& path, const QString& base) {
    ButtonImage loaded = _load_button_image(path, base);
    if (loaded.image.isNull()) {
        emit note(QStringLiteral("[按钮 %1] 贴图加载失败，已回退为纯文字: %2").arg(name, path));
        emit note(QStringLiteral("  原因: %1").arg(loaded.error));
    }
    return loaded.image;
}

// Brings a drawn widget to what `wanted` says, touching only what changed.
void StageView::_update_slot(Slot& slot, const Slot& wanted, const QImage& image, QPointF centre) {
    StageButton* widget = slot.widget;
    bool resized = false;
    if (slot.label != wanted.label || !slot.configured) {
        widget->setText(wanted.label);
        widget->setAccessibleName(wanted.label);
        resized = true;
    }
    if (slot.fill != wanted.fill || slot.pressed_fill != wanted.pressed_fill) {
        widget->set_fills(QColor(wanted.fill), QColor(wanted.pressed_fill));
    }
    if (slot.image_key != wanted.image_key) {
        widget->setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
        resized = true;
    }
    if (slot.clickable != wanted.clickable || !slot.configured) {
        widget->setEnabled(wanted.clickable);
        widget->setCursor(wanted.clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    const QSize size = resized ? widget->sizeHint() : slot.size;
    slot = wanted;
    slot.widget = widget;
    slot.size = size;
    slot.configured = true;
    // Centred on its pixel; the widget keeps its natural size whatever the canvas.
    const QRect box(QPoint(static_cast<int>(std::lround(centre.x() - size.width() / 2.0)),
                           static_cast<int>(std::lround(centre.y() - size.height() / 2.0))),
                    size);
    if (widget->geometry() != box) {
        widget->setGeometry(box);
    }
    if (widget->isHidden()) {
        widget->show();
    }
}

StageButton* StageView::_new_widget(int index) {
    auto* widget = new StageButton(viewport());
    widget->setProperty("tag", QStringLiteral("bot"));
    _stage_caret->watch_button(widget);
    connect(widget, &QPushButton::clicked, this, [this, index] {
        if (index < static_cast<int>(_slots.size())) {
            const Slot& slot = _slots[static_cast<size_t>(index)];
            emit bot_clicked(slot.name, slot.x, slot.y);
        }
    });
    return widget;
}

// ---------------------------------------------------------------------------------------
// Images.

StageView::ButtonImage StageView::_load_button_image(const QString& path, const QString& base_dir) {
    const QString full_path =
        QDir::isAbsolutePath(path) ? path : (base_dir.isEmpty() ? path : QDir(base_dir).filePath(path));
    const QFileInfo info(full_path);
    if (!info.exists() || !info.isFile()) {
        return {QImage(), QStringLiteral("文件不存在: %1").arg(full_path)};
    }
    // The file is looked at on every redraw; it is decoded again only when it changed.
    const QString key = info.absoluteFilePath();
    const auto cached = _image_cache.constFind(key);
    if (cached != _image_cache.constEnd() && cached->size == info.size() && cached->modified == info.lastModified()) {
        return cached->result;
    }
    ButtonImage result = _decode(full_path);
    if (_image_cache.size() >= IMAGE_CACHE_LIMIT) {
        _image_cache.clear();
    }
    _image_cache.insert(key, CachedImage{info.size(), info.lastModified(), result});
    return result;
}

StageView::ButtonImage StageView::_decode(const QString& full_path) {
    QImageReader reader(full_path);
    reader.setDecideFormatFromContent(true);
    const QImage decoded = reader.read();
    if (decoded.isNull()) {
        return {QImage(), QStringLiteral("%1 解码失败 (%2: %3)")
                              .arg(DECODER_NAME, reader_error_kind(reader.error()), reader.errorString())};
    }
    // Every picture is shown at 48 by 48, whatever its proportions.
    return {lanczos_resample(in_resampling_mode(decoded), IMAGE_SIDE, IMAGE_SIDE), QString()};
}
