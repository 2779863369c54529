#pragma once
// Ties the run history to the window: at the end of every run it takes the stage picture
// and hands the version to the history; "🕘 历史" opens the list, from which a version is
// opened as unsaved text (after the unsaved-changes question) or compared.

#include <QObject>
#include <QString>
#include <functional>

#include "keep/history_database.h"

class CodeEditor;
class Console;
class FileManager;
class RunController;
class RunHistory;
class StageView;
class QWidget;

class HistoryControl : public QObject {
    Q_OBJECT

public:
    struct Parts {
        RunController* runner = nullptr;
        StageView* stage = nullptr;
        CodeEditor* editor = nullptr;
        FileManager* files = nullptr;
        Console* console = nullptr;
        QWidget* window = nullptr;
        std::function<QString()> current_file;
    };
    HistoryControl(Parts parts, RunHistory* history, QObject* parent = nullptr);

    // Stores the run that just ended (window thread; the write happens elsewhere).
    void store_finished_run();
    // Opens the list of the current program's versions.
    void show_history();
    // The version's text becomes the editor's, as unsaved text; false when the user kept
    // what was there.
    bool open_version(const HistoryEntry& entry);

    RunHistory* history() const { return _history; }

    // The stage as shown, shrunk to about 160 by 120.
    static QImage stage_thumbnail(StageView* stage);

private:
    Parts _parts;
    RunHistory* _history;
};
