#pragma once
// The music a program asks for, turned into device commands: which file a play
// statement means (beside the open file, then in the application folder, then the name
// as given), and the volume and speed numbers the device takes. Runs on the program's
// thread; the commands and the missing-file note are handed on, never run here.

#include <QString>
#include <functional>
#include <mutex>
#include <string>

#include "vok.h"

class MusicService {
public:
    using Send = std::function<void(const QString& command)>;
    using Note = std::function<void(const QString& text)>;

    MusicService(Send send, Note note, QString app_dir);

    // The editor's open file changed (window thread).
    void set_current_file(const QString& path);

    // The music host service; never fails, whatever the action and data.
    void _play_music(const std::string& action, const vok::MusicData& data);

    // The file a play statement names, or empty when it is nowhere.
    QString find_music(const QString& name) const;

private:
    void play(const QString& name);

    Send _send;
    Note _note;
    QString _app_dir;
    mutable std::mutex _lock;
    QString _current_file;
};
