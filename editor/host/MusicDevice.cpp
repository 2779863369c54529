#include "host/MusicDevice.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QRegularExpression>
#include <algorithm>
#include <QUrl>

namespace {

const QString ALIAS = QStringLiteral("vok_mus");

}  // namespace

MusicDevice::MusicDevice(QObject* parent) : QObject(parent) {}

void MusicDevice::command(const QString& text) {
    static const QRegularExpression open_re(QStringLiteral("^open \"(.*)\" alias vok_mus$"));
    static const QRegularExpression volume_re(QStringLiteral("^setaudio vok_mus volume to (\\d+)$"));
    static const QRegularExpression speed_re(QStringLiteral("^set vok_mus speed to (\\d+)$"));
    try {
        if (const QRegularExpressionMatch m = open_re.match(text); m.hasMatch()) {
            open(m.captured(1));
        } else if (text == QStringLiteral("close ") + ALIAS) {
            close();
        } else if (!_open) {
            // Every other command needs an open file.
        } else if (text == QStringLiteral("play ") + ALIAS) {
            _player->play();
        } else if (text == QStringLiteral("pause ") + ALIAS) {
            _player->pause();
        } else if (const QRegularExpressionMatch v = volume_re.match(text); v.hasMatch()) {
            _audio->setVolume(static_cast<float>(std::min(v.captured(1).toInt(), 1000)) / 1000.0F);
        } else if (const QRegularExpressionMatch s = speed_re.match(text); s.hasMatch()) {
            const int thousandths = s.captured(1).toInt();
            if (thousandths > 0) {
                _player->setPlaybackRate(thousandths / 1000.0);
            }
        }
    } catch (...) {
        // A command that fails is ignored, as the device's commands always are.
    }
}

void MusicDevice::open(const QString& path) {
    if (_open) {
        // The alias is taken until closed.
        return;
    }
    if (_player == nullptr) {
        _player = new QMediaPlayer(this);
        _audio = new QAudioOutput(this);
        _player->setAudioOutput(_audio);
    }
    // Volume and speed belong to the open file: each file starts at full volume and
    // normal speed.
    _audio->setVolume(1.0F);
    _player->setPlaybackRate(1.0);
    _player->setSource(QUrl::fromLocalFile(path));
    _open = true;
}

void MusicDevice::close() {
    if (!_open) {
        return;
    }
    _player->stop();
    _player->setSource(QUrl());
    _open = false;
}
