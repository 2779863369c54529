/*
 * Turns a program's music actions into text commands for the music device, passed on through the
 * Send callback, and reports a missing file through the Note callback. A play action resolves the
 * name to an absolute path, checking beside the editor's current file, then the application
 * folder, then the name as given. It then sends close, open and play in that order, so each new
 * file replaces the old one under the single alias. Volume and speed are rescaled to the device's
 * 0 to 1000 and thousandths scales. The current file is written by the window thread and read by
 * the program's thread, always under the mutex.
 */
#include "host/MusicService.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <variant>

namespace {

// The device's command patterns contain this alias literally, so a different alias here would make
// every command do nothing.
const QString ALIAS = QStringLiteral("vok_mus");
// The device's speed is in thousandths; far beyond any audible rate, and within an int.
constexpr double MAX_SPEED = 1.0e6;

// A missing or non-numeric value gives the fallback, and so do NaN and infinity. A real is clamped
// to ±1e15 before the cast so it cannot overflow, then truncated: 2.9 becomes 2.
vok::Int as_int(const std::optional<vok::Value>& value, vok::Int fallback) {
    if (!value) {
        return fallback;
    }
    if (const auto* whole = std::get_if<vok::Int>(&*value)) {
        return *whole;
    }
    if (const auto* real = std::get_if<double>(&*value)) {
        return std::isfinite(*real) ? static_cast<vok::Int>(std::clamp(*real, -1.0e15, 1.0e15)) : fallback;
    }
    return fallback;
}

// A real is returned as it is, NaN and infinity included; the speed branch below rejects NaN and
// caps infinity.
double as_real(const std::optional<vok::Value>& value, double fallback) {
    if (!value) {
        return fallback;
    }
    if (const auto* real = std::get_if<double>(&*value)) {
        return *real;
    }
    if (const auto* whole = std::get_if<vok::Int>(&*value)) {
        return static_cast<double>(*whole);
    }
    return fallback;
}

}  // namespace

MusicService::MusicService(Send send, Note note, QString app_dir)
    : _send(std::move(send)), _note(std::move(note)), _app_dir(std::move(app_dir)) {}

void MusicService::set_current_file(const QString& path) {
    // Locked because find_music reads this path from the program's thread.
    std::lock_guard guard(_lock);
    _current_file = path;
}

void MusicService::_play_music(const std::string& action, const vok::MusicData& data) {
    try {
        if (action == "play") {
            play(QString::fromStdString(data.file.value_or(std::string())));
        } else if (action == "volume") {
            // Percent to thousandths: 55 sends 550, 150 is clamped to 100 and sends 1000, and a
            // missing value gives full volume.
            const vok::Int volume = std::clamp<vok::Int>(as_int(data.value, 100), 0, 100);
            _send(QStringLiteral("setaudio %1 volume to %2").arg(ALIAS).arg(volume * 10));
        } else if (action == "speed") {
            const double speed = as_real(data.value, 1.0);
            if (speed > 0) {
                // A speed of 1.5 sends 1500; the cap keeps the product within the int the device
                // parses. Zero, negative and NaN speeds send nothing.
                const auto thousandths = static_cast<long long>(std::min(speed, MAX_SPEED) * 1000);
                _send(QStringLiteral("set %1 speed to %2").arg(ALIAS).arg(thousandths));
            }
        } else if (action == "die") {
            // The file stays open under the alias; the next play action closes it before opening
            // another.
            _send(QStringLiteral("pause %1").arg(ALIAS));
        }
    } catch (...) {
        // Music never stops a run.
    }
}

QString MusicService::find_music(const QString& name) const {
    QString current_file;
    {
        std::lock_guard guard(_lock);
        current_file = _current_file;
    }
    // Joining a folder with an absolute name gives the name itself.
    const QString beside = current_file.isEmpty() ? name : QFileInfo(current_file).absoluteDir().filePath(name);
    // The first candidate that exists wins; a relative name in the last candidate is looked up
    // from the process's working directory.
    for (const QString& candidate : {beside, QDir(_app_dir).filePath(name), name}) {
        if (QFileInfo::exists(candidate)) {
            return QFileInfo(candidate).absoluteFilePath();
        }
    }
    return QString();
}

void MusicService::play(const QString& name) {
    // An empty name sends nothing and writes no note, so the current music keeps playing.
    if (name.isEmpty()) {
        return;
    }
    const QString path = find_music(name);
    if (path.isEmpty()) {
        // The music that plays goes on.
        _note(QStringLiteral("🔊 找不到音乐文件: %1（放在 .ovk 同目录或 VOK 目录）").arg(name));
        return;
    }
    // The device ignores an open while the alias is taken, so without this close the old file
    // would keep playing and the new one would never load.
    _send(QStringLiteral("close %1").arg(ALIAS));
    _send(QStringLiteral("open \"%1\" alias %2").arg(path, ALIAS));
    _send(QStringLiteral("play %1").arg(ALIAS));
}
