#pragma once
// The program text: a plain text editor with its gutter and one outside scrollbar kept
// in step, the wheel rule, Tab as four blanks, colouring 300 ms after the last key and
// the completion popup driven from the keyboard. Long lines scroll sideways with a
// scrollbar of their own under the text.
//
// The colouring pass (the parse for the red lines included) runs on a worker thread over
// a copy of the text; its result is taken only if the text has not changed since, else
// the pass runs again. So a text of a million lines never holds the window still.

#include <QFutureWatcher>
#include <QPlainTextEdit>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "code/completion.h"
#include "code/LineNumberArea.h"
#include "code/highlighting.h"

class CompletionPopup;
class FaultMarks;
class LineNumberArea;
class QLabel;
class QScrollBar;
class TagHighlighter;

class CodeEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit CodeEditor(QWidget* parent = nullptr);
    ~CodeEditor() override;

    // Couples the gutter and the outside scrollbar with the editor's view.
    void couple(LineNumberArea* gutter, QScrollBar* scrollbar);

    // The whole text as the language reads it: lines joined with "\n".
    QString program_text() const;
    // Replaces the whole text (no undo step back to the old one).
    void set_program_text(const QString& text);
    // Replaces the whole text with one a worker reads and lays out, for texts too big to
    // lay out between two turns of the window. `read` runs on the worker and gives the
    // text, or nothing when there is none. Until the text is shown the editor says it is
    // opening `name` and takes no typing; then `done` runs here, with true when the text is
    // shown. A later load or set text drops this one, and its `done` never runs.
    void load_program_text(std::function<std::optional<QString>()> read, const QString& name,
                           std::function<void(bool)> done);
    // A load runs: the text shown is not yet the one asked for.
    bool loading() const { return _loading; }
    // The text's size in points ("Consolas").
    void set_font_points(int points);
    // Puts the insertion point at the start of line `line` (1-based), selects that line,
    // shows it and takes the keyboard. False when the text has no such line.
    bool select_line(int line);

    // Gutter and status bar.
    void update_line_numbers();
    // Starts a colouring pass over the whole text; the colours come when it ends.
    void _highlight_code();
    // The tag covering a character (line 1-based, column within the line), or nothing.
    std::optional<Tag> tag_at(int line, int column) const;

    // Faulty lines: those of the latest background parse and of the run that just ended
    // are marked in the text and the gutter.
    void mark_run_errors(const std::vector<vok::Diag>& errors);
    std::set<int> marked_lines() const;
    // The line (1-based) a watched program rests at: lit by a band and scrolled into view,
    // the insertion point left where it is. 0 takes the band away.
    void show_current_line(int line);
    int current_line() const;
    // Turns the Chinese punctuation in the code of line `line` (1-based) into ASCII, as
    // one step of undo, and puts the insertion point at the line's start. False when the
    // line has no such punctuation or does not exist.
    bool to_ascii_punctuation(int line);

    // Completion.
    void _maybe_suggest();
    void _show_suggest();
    void _close_suggest();
    void _accept_suggest(int row = -1);
    bool suggest_shown() const;
    CompletionPopup* suggest_popup() const { return _suggest; }
    const QString& suggest_prefix() const { return _suggest_prefix; }
    const std::vector<Suggestion>& suggest_items() const { return _suggest_items; }

    bool highlight_pending() const { return _hl_after.isActive(); }
    bool suggest_pending() const { return _cp_after.isActive(); }
    // A colouring pass is running or waits to run again.
    bool colouring_pending() const { return _pass_running || _pass_again; }

signals:
    void run_requested();
    void line_count_changed(int count);
    // A colouring pass is about to parse, away from the window thread, a text that
    // imports libraries: their code may run there and even end the process.
    void library_code_ahead();
    // The whole text is about to be replaced by another (a file opened, a new program);
    // marks kept on its lines are taken now or never.
    void program_replacing();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _on_key(QKeyEvent* event);
    void _insert_tab();
    bool _on_arrow_up();
    bool _on_arrow_down();
    bool _on_enter();
    void _on_mousewheel(QWheelEvent* event);
    void _sync_scroll(int top_line);
    void _match_gutter_height();
    // The lines in view, for the gutter's numbers.
    std::vector<LineNumberArea::Row> _rows_in_view() const;
    QString _text_before_cursor() const;
    void _take_pass_result();
    bool _suggest_fresh() const;
    void _take_loaded_document();
    // Shows a document made on a worker in place of the current one, which is put away.
    void _adopt_document(QTextDocument* document);
    void _show_loading(const QString& name);
    void _end_loading();

    LineNumberArea* _gutter = nullptr;
    QScrollBar* _scrollbar = nullptr;
    TagHighlighter* _highlighter;
    std::unique_ptr<FaultMarks> _fault_marks;
    QTimer _hl_after;
    QFutureWatcher<std::optional<ColouringPass>> _pass;
    // The text's revision the running pass copied.
    quint64 _pass_revision = 0;
    // A pass runs, until its result is taken; another was asked for meanwhile.
    bool _pass_running = false;
    bool _pass_again = false;
    QTimer _cp_after;

    // A document made on a worker, with the load that asked for it.
    struct MadeDocument {
        quint64 load = 0;
        std::shared_ptr<QTextDocument> document;
    };
    QFutureWatcher<MadeDocument> _load;
    quint64 _load_count = 0;
    bool _loading = false;
    std::function<void(bool)> _load_done;
    QLabel* _loading_note = nullptr;

    CompletionPopup* _suggest = nullptr;
    QString _suggest_prefix;
    std::vector<Suggestion> _suggest_items;
    // Where the rows were computed: the insertion point's line and the text left of it.
    int _suggest_line = -1;
    QString _suggest_before;
};
