#pragma once
// The music device: one player under the alias vok_mus, shared by every run, taking the
// small command language the music service speaks:
//
//     close vok_mus                      open "<path>" alias vok_mus
//     play vok_mus                       pause vok_mus
//     setaudio vok_mus volume to <n>     (n from 0 to 1000)
//     set vok_mus speed to <n>           (n in thousandths, 1000 is normal speed)
//
// It plays through Qt Multimedia and lives on the window thread; a command that does
// not apply (volume before any file is open, an unknown word) does nothing.

#include <QObject>
#include <QString>

class QAudioOutput;
class QMediaPlayer;

class MusicDevice : public QObject {
    Q_OBJECT

public:
    explicit MusicDevice(QObject* parent = nullptr);

    // Window thread only.
    void command(const QString& text);

    bool is_open() const { return _open; }
    // The player, made with the first file opened; null before.
    QMediaPlayer* player() const { return _player; }
    QAudioOutput* audio_output() const { return _audio; }

private:
    void open(const QString& path);
    void close();

    QMediaPlayer* _player = nullptr;
    QAudioOutput* _audio = nullptr;
    bool _open = false;
};
