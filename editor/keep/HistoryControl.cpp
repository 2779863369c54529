// The run history's place in the window.

#include "keep/HistoryControl.h"

#include <QDateTime>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>

#include "code/CodeEditor.h"
#include "run/Console.h"
#include "files/FileManager.h"
#include "keep/HistoryWindow.h"
#include "run/RunController.h"
#include "keep/RunHistory.h"
#include "stage/StageView.h"
#include "keep/history_labels.h"

// Every finished run is stored through store_finished_run, and each note from the history is
// logged to the console as info.
HistoryControl::HistoryControl(Parts parts, RunHistory* history, QObject* parent)
    : QObject(parent), _parts(std::move(parts)), _history(history) {
    connect(_parts.runner, &RunController::run_finished, this, &HistoryControl::store_finished_run);
    connect(_history, &RunHistory::note, _parts.console, [this](const QString& text) {
        _parts.console->_log(text, QStringLiteral("info"));
    });
}

QImage HistoryControl::stage_thumbnail(StageView* stage) {
    // Grabs the viewport as it appears on screen, then scales it within 160 by 120 while keeping
    // the aspect ratio: 800x600 becomes 160x120 and 800x400 becomes 160x80.
    const QImage shown = stage->viewport()->grab().toImage();
    return shown.scaled(160, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void HistoryControl::store_finished_run() {
    try {
        HistoryVersion version;
        // When no current-file callback was supplied, the version is stored under an empty file
        // name.
        version.file = _parts.current_file ? _parts.current_file() : QString();
        // The text comes from the runner, meaning the program as it was run, not the editor's
        // text, which may have been edited since.
        version.text = QString::fromStdString(_parts.runner->run_program());
        version.time = QDateTime::currentDateTime();
        version.ended_well = _parts.runner->last_run_ended_well();
        version.picture = stage_thumbnail(_parts.stage);
        // The version is moved in; writing it out happens elsewhere.
        _history->store(std::move(version));
    } catch (...) {
        // A version that cannot be taken is skipped; the run is over either way.
    }
}

void HistoryControl::show_history() {
    // The window deletes itself when closed, which is why the list callback below checks a
    // QPointer before touching it.
    auto* window = new HistoryWindow(_parts.window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &HistoryWindow::open_requested, this, [this, window](const HistoryEntry& entry) {
        // The list closes only when the version was actually opened, so it stays open if the user
        // keeps the unsaved text.
        if (open_version(entry)) {
            window->close();
        }
    });
    // The connection's context is the list window, and each compare view is its child, so both go
    // away when the list closes.
    connect(window, &HistoryWindow::compare_requested, window, [this, window](const HistoryEntry& entry) {
        const QString title = QStringLiteral("运行历史 %1").arg(history_time_label(entry.time, QDateTime::currentDateTime()));
        auto* view = new CompareView(entry.text, _parts.editor->program_text(), title, window);
        view->show();
    });
    const QString file = _parts.current_file ? _parts.current_file() : QString();
    QPointer<HistoryWindow> guard(window);
    // The entries may arrive after the user has already closed the window; the guard drops them in
    // that case.
    _history->list(file, [guard](std::vector<HistoryEntry> entries) {
        if (guard) {
            guard->set_entries(std::move(entries), QDateTime::currentDateTime());
        }
    });
    window->show();
}

bool HistoryControl::open_version(const HistoryEntry& entry) {
    // If the user declines to discard unsaved changes, the editor is left untouched and the caller
    // keeps the list open.
    if (!_parts.files->_confirm_discard()) {
        return false;
    }
    const QString label = QStringLiteral("历史版本 %1").arg(history_time_label(entry.time, QDateTime::currentDateTime()));
    _parts.files->open_copy(entry.text, label);
    // Never the file itself: the version is typed-in text until the child saves it.
    _parts.editor->document()->setModified(true);
    _parts.console->_log(QStringLiteral("🕘 已打开%1（未保存，保存时会问存到哪里）").arg(label), QStringLiteral("info"));
    return true;
}
