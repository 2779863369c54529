#pragma once
// Records the stage as an animated GIF: 20 frames a second from start() until stop(), the
// time limit, or the end of the run plus two seconds. The window thread only grabs the
// stage; gathering and writing the frames happen on a thread of their own, so the stage
// keeps moving while the file is written.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class GifFrames;
class QThread;
class QWidget;

class StageRecorder : public QObject {
    Q_OBJECT

public:
    static constexpr int FRAME_MS = 50;
    static constexpr int MAX_MS = 30000;
    static constexpr int AFTER_RUN_MS = 2000;

    // `shown` is the widget whose picture is recorded (the stage's viewport).
    explicit StageRecorder(QWidget* shown, QObject* parent = nullptr);
    ~StageRecorder() override;

    // Starts recording into `path` (the file exists already, empty); `max_ms` bounds it.
    void start(const QString& path, int max_ms = MAX_MS);
    // Ends the recording and writes the file in the background.
    void stop();
    // The run ended: the recording goes on for two more seconds.
    void run_ended();
    // After the run's end the recording stops two seconds after the stage last changed.
    void stage_redrawn();
    bool recording() const { return _timer.isActive(); }
    bool encoding() const { return _encoding; }

signals:
    // Whole seconds recorded so far, for the red dot's counter.
    void seconds_changed(int seconds);
    void recording_stopped();
    // Frames written of all, while the file is written.
    void progress(int done, int total);
    // The file is written (`error` empty) or failed.
    void finished(const QString& path, const QString& error);

private:
    void _capture();
    void _on_worker(std::function<void()> work);

    QWidget* _shown;
    QTimer _timer;
    QTimer _after_run;
    QElapsedTimer _clock;
    int _max_ms = MAX_MS;
    int _frames_taken = 0;
    int _seconds = 0;
    bool _encoding = false;
    bool _run_over = false;
    QString _path;
    QThread* _thread = nullptr;
    QObject* _worker_context = nullptr;
    std::shared_ptr<GifFrames> _frames;
};
