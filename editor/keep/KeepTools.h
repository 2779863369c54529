#pragma once
// The stage header's keep-and-share buttons: "📷" saves the stage as shown to a numbered
// PNG beside the program, "⏺ 录制" records it to a GIF (a red dot and seconds counter
// show meanwhile), "📦 分享" packs the program with its pictures, music and libraries, and
// its menu's "打开分享包" unpacks one into a new folder of the project and opens it.

#include <QString>
#include <QWidget>
#include <functional>

class Console;
class FileManager;
class QLabel;
class QPushButton;
class StageRecorder;
class StageView;

class KeepTools : public QWidget {
    Q_OBJECT

public:
    struct Parts {
        StageView* stage = nullptr;
        Console* console = nullptr;
        FileManager* files = nullptr;
        std::function<QString()> current_file;
        std::function<QString()> project_root;
    };
    KeepTools(Parts parts, QWidget* parent = nullptr);

    // Saves the stage picture; the path written, or empty after a note why not.
    QString save_picture();
    // Starts or ends a recording.
    void toggle_recording();
    // Packs the open program; the package's path, or empty after a note why not.
    QString make_share_package();
    // Asks for a package and opens it.
    void choose_share_package();
    // Unpacks `zip_path` and opens its program; false after a note why not.
    bool open_share_package(const QString& zip_path);

    StageRecorder* recorder() const { return _recorder; }
    QLabel* recording_mark() const { return _mark; }

    // A run ended: a recording goes on a little while the stage settles.
    void run_ended();

signals:
    // A package was unpacked into the project: the project pane shows it.
    void project_changed();

private:
    QPushButton* _button(const QString& text, const QString& tip);
    QString _folder() const;
    void _note(const QString& text);
    void _recording_ended();
    void _encoded(const QString& path, const QString& error);

    Parts _parts;
    StageRecorder* _recorder = nullptr;
    QPushButton* _record = nullptr;
    QLabel* _mark = nullptr;
    int _progress_shown = 0;
};
