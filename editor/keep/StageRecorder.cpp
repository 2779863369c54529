// The stage recorder: timed grabs on the window thread, frames gathered and written on
// the recorder's own thread.

#include "keep/StageRecorder.h"

#include <QPointer>
#include <QThread>
#include <QWidget>

#include "keep/gif_frames.h"

namespace {

constexpr QSize GIF_SIZE(480, 360);

}  // namespace

StageRecorder::StageRecorder(QWidget* shown, QObject* parent) : QObject(parent), _shown(shown) {
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(FRAME_MS / 2);
    connect(&_timer, &QTimer::timeout, this, &StageRecorder::_capture);
    _after_run.setSingleShot(true);
    connect(&_after_run, &QTimer::timeout, this, &StageRecorder::stop);
    _thread = new QThread(this);
    _thread->setObjectName(QStringLiteral("vok_recorder"));
    _worker_context = new QObject;
    _worker_context->moveToThread(_thread);
    connect(_thread, &QThread::finished, _worker_context, &QObject::deleteLater);
    _thread->start(QThread::LowPriority);
}

StageRecorder::~StageRecorder() {
    _thread->quit();
    _thread->wait();
}

void StageRecorder::_on_worker(std::function<void()> work) {
    QMetaObject::invokeMethod(_worker_context, [work = std::move(work)] {
        try {
            work();
        } catch (...) {
            // A frame or a file that fails is reported by what it left; nothing escapes.
        }
    }, Qt::QueuedConnection);
}

void StageRecorder::start(const QString& path, int max_ms) {
    if (recording() || _encoding) {
        return;
    }
    _path = path;
    _max_ms = max_ms;
    _frames_taken = 0;
    _seconds = 0;
    _run_over = false;
    _frames = std::make_shared<GifFrames>(GIF_SIZE, FRAME_MS / 10);
    _clock.start();
    _timer.start();
    emit seconds_changed(0);
    _capture();
}

// Runs twice a frame; takes every frame that is due, so a late tick repeats the picture
// and the file plays at the real speed.
void StageRecorder::_capture() {
    const qint64 elapsed = _clock.elapsed();
    const int limit = _max_ms / FRAME_MS;
    const int due = std::min<int>(static_cast<int>(elapsed / FRAME_MS) + 1, limit);
    if (_frames_taken < due) {
        std::shared_ptr<GifFrames> frames = _frames;
        const QImage picture = _shown->grab().toImage();
        const int repeats = due - _frames_taken - 1;
        _on_worker([frames, picture, repeats] {
            for (int i = 0; i < repeats; ++i) {
                frames->repeat();
            }
            frames->add(picture);
        });
        _frames_taken = due;
    }
    const int seconds = static_cast<int>(elapsed / 1000);
    if (seconds != _seconds) {
        _seconds = seconds;
        emit seconds_changed(seconds);
    }
    if (_frames_taken >= limit) {
        stop();
    }
}

void StageRecorder::run_ended() {
    if (recording()) {
        _run_over = true;
        _after_run.start(AFTER_RUN_MS);
    }
}

// Slides play after the run itself ended; they belong in the recording.
void StageRecorder::stage_redrawn() {
    if (recording() && _run_over) {
        _after_run.start(AFTER_RUN_MS);
    }
}

void StageRecorder::stop() {
    if (!recording()) {
        return;
    }
    _timer.stop();
    _after_run.stop();
    _encoding = true;
    emit recording_stopped();
    QPointer<StageRecorder> self(this);
    std::shared_ptr<GifFrames> frames = std::move(_frames);
    const QString path = _path;
    _on_worker([self, frames, path] {
        const QString error = frames->write(path, [self](int done, int total) {
            QMetaObject::invokeMethod(self, [self, done, total] {
                if (self) {
                    emit self->progress(done, total);
                }
            }, Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(self, [self, path, error] {
            if (self) {
                self->_encoding = false;
                emit self->finished(path, error);
            }
        }, Qt::QueuedConnection);
    });
}
