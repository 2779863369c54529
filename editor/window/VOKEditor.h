#pragma once
// The editor's one window: toolbar, project pane, code editor with its console, stage and
// status bar, composed from the classes that do the work. Also the default program shown
// at start and the full-stage mode of the quick-run button.

#include <QString>
#include <QWidget>

class BodyRunner;
class CodeEditor;
class Breakpoints;
class Console;
class VariablesPane;
class FileManager;
class HistoryControl;
class KeepTools;
class LineNumberArea;
class LiveStage;
class ConsoleStrip;
class ProjectPanel;
class RecoveryBar;
class QCheckBox;
class QFrame;
class ElidedLabel;
class QLabel;
class QPushButton;
class QScrollBar;
class QTreeWidget;
class RunButton;
class RunController;
class PopupWindows;
class StageAnimator;
class StageView;
class UpdateWindows;
class ZoomControl;
class StopControl;
class WatchControl;

// The program put into the editor when no file is opened (no final line end).
extern const char* const DEFAULT_CODE;
// The text of a new program: the line every program begins with.
extern const char* const NEW_PROGRAM_CODE;

class VOKEditor : public QWidget {
    Q_OBJECT

public:
    explicit VOKEditor(const QString& initial_file = QString(), QWidget* parent = nullptr);
    ~VOKEditor() override;

    // Shows the window in front of the others and runs the event loop until it closes.
    int run();

    // Replaces the text with DEFAULT_CODE and, with `autorun`, runs it.
    void show_welcome(bool autorun = true);
    void run_code();
    // Ends the running program or event body (the Stop button, Ctrl+F2).
    void stop_run();
    void quick_run();
    void quick_exit();
    bool fullscreen() const { return _fullscreen; }

    // The command-line file: false (after telling why) when it cannot be opened.
    bool _open_initial(const QString& path);
    bool _load_ovk(const QString& path);
    // Opens an unsaved copy of an example; saving it asks for a new path.
    void open_example(const QString& path);
    // The toolbar's new (Ctrl+N): after the unsaved-changes question, an unsaved program
    // holding only its first line.
    void new_file();
    // Before the text is replaced: asks about unsaved changes; false when the user
    // cancels (nothing may change then).
    bool _confirm_discard();

    // The widgets and parts the rest of the editor works with.
    CodeEditor* editor = nullptr;
    LineNumberArea* line_numbers = nullptr;
    QScrollBar* editor_scrollbar = nullptr;
    Console* output = nullptr;
    StageView* stage = nullptr;
    QLabel* status_bar = nullptr;
    ElidedLabel* file_label = nullptr;
    QTreeWidget* project_tree = nullptr;
    RunController* runner = nullptr;
    StageAnimator* animator = nullptr;
    BodyRunner* bodies = nullptr;
    PopupWindows* popups = nullptr;
    LiveStage* live = nullptr;
    QCheckBox* live_switch = nullptr;
    // The last printed lines over the stage in full-stage mode.
    ConsoleStrip* console_strip = nullptr;
    ZoomControl* zoom = nullptr;
    QPushButton* stop_button = nullptr;
    StopControl* stopper = nullptr;
    // Pause, step, continue and slow motion, and the line a resting program is at.
    WatchControl* watcher = nullptr;
    Breakpoints* breakpoints = nullptr;
    VariablesPane* variables = nullptr;
    QPushButton* variables_button = nullptr;
    FileManager* files = nullptr;
    // Offers back unsaved text a crash cut short, above the code editor.
    RecoveryBar* recovery_bar = nullptr;
    // Every run's text and stage picture, and the list that opens them again.
    HistoryControl* history = nullptr;
    // The stage header's picture, recording and share buttons.
    KeepTools* keep_tools = nullptr;
    // The file the text belongs to, kept in step by `files`.
    QString current_file;

    QWidget* _toolbar = nullptr;
    QWidget* _main_frame = nullptr;
    ProjectPanel* _project_frame = nullptr;
    QFrame* _left_frame = nullptr;
    QFrame* _right_frame = nullptr;
    // The code editor's title row, which also holds the watching controls.
    QWidget* _editor_header = nullptr;
    // The stage pane's title row, which also holds the keep-and-share buttons.
    QWidget* _stage_header = nullptr;
    // The stage's title in that row, moved right of the exit button in full-stage mode.
    QLabel* _stage_title = nullptr;
    QPushButton* _fs_exit = nullptr;
    // The run button and, beside it in the same row, the controls that belong to a run.
    RunButton* _run_button = nullptr;
    QWidget* _run_controls = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void create_window();
    void setup_ui();
    QWidget* create_toolbar();
    QPushButton* create_toolbar_button(const QString& text, const QString& style, bool bold, QWidget* parent = nullptr);
    QWidget* create_run_controls();
    QPushButton* create_examples_button();
    QWidget* create_main_area();
    QFrame* create_editor_pane();
    QWidget* create_console_header(QWidget* parent);
    QFrame* create_stage_pane();
    QLabel* create_header(const QString& text, QWidget* parent);
    QLabel* create_status_bar();
    void create_runner();
    void create_stage_parts();
    void create_watch_parts();
    // The variables pane beside the console, fed by the runs and bodies.
    void create_variables_feed();
    void create_files();
    void create_keep_parts();

    void _show_status(int line_count);
    void _on_key_press(QKeyEvent* event);

    void save_file();
    void open_file();
    // Another program took the editor: the stage lets go of the one before.
    void _forget_stage();
    // Actions whose dialogs come with updates.
    void check_for_update(bool manual);
    void show_changelog();
    void show_history();

    bool _fullscreen = false;
    UpdateWindows* _updates = nullptr;
};
