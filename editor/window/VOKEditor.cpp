/*
 * Builds the editor's main window and wires its parts together: a toolbar on top, then the project
 * pane, the code editor with its console and variables pane, and the stage, then a status bar. The
 * constructor makes the widgets first and then the run controller, stage parts, watch parts, files
 * and keep parts, in that order, because each later step connects to objects an earlier one made.
 * Most public actions hand off to a helper object such as FileManager, UpdateWindows,
 * HistoryControl or StopControl. An application-wide event filter sees the stop key in any window,
 * clicks on the file name, and key presses on this window, which reach the running program only
 * while the stage has focus.
 */
#include "window/VOKEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QPointer>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <exception>

#include "look/Accessibility.h"
#include "run/BodyRunner.h"
#include "code/CodeEditor.h"
#include "run/Console.h"
#include "look/ElidedLabel.h"
#include "files/ExamplesMenu.h"
#include "files/FileManager.h"
#include "keep/HistoryControl.h"
#include "keep/KeepTools.h"
#include "host/HostServices.h"
#include "code/LineNumberArea.h"
#include "host/PopupWindows.h"
#include "files/ProjectPanel.h"
#include "files/RecoveryBar.h"
#include "run/RunButton.h"
#include "run/RunController.h"
#include "keep/RunHistory.h"
#include "stage/ConsoleStrip.h"
#include "stage/LiveStage.h"
#include "stage/StageAnimator.h"
#include "host/HostServices.h"
#include "stage/StageView.h"
#include "window/StatusBar.h"
#include "run/StopControl.h"
#include "look/Theme.h"
#include "update/UpdateWindows.h"
#include "window/ZoomControl.h"
#include "stage/StageLock.h"
#include "watch/Breakpoints.h"
#include "watch/VarFeed.h"
#include "watch/VariablesPane.h"
#include "watch/WatchControl.h"
#include "host/key_names.h"
#include "look/message_boxes.h"
#include "vok.h"

// The program shown when there is no initial file or it fails to open; show_welcome puts it in the
// editor and marks it clean, so closing without changes asks nothing.
const char* const DEFAULT_CODE =
    "/being/\n"
    "^欢迎使用VOK，由tovu工作室打造的全新编程语言^\n"
    "import move\n"
    "/bot/hello/txt/\"你好\"/c=31/x=0/y=0\n"
    "    print(\"你点了我！\")c=32";

// The text every new program starts with; new_file opens it as a copy with no file behind it and
// puts the cursor at its end.
const char* const NEW_PROGRAM_CODE = "/being/\n";

namespace {

// How long, in milliseconds, run() keeps the window above all others after showing it.
constexpr int STAY_ON_TOP_MS = 200;
// The wait, in milliseconds, between hiding the other panes in quick_run and starting the program.
constexpr int FULL_STAGE_RUN_DELAY_MS = 100;
// The wait, in milliseconds, after start before the automatic (not manual) update check.
constexpr int AUTO_UPDATE_CHECK_MS = 5000;

// Converts vok::VOK_VERSION from its data and size as UTF-8, for the title, the tagline and the
// status bar.
QString version() {
    return QString::fromUtf8(vok::VOK_VERSION.data(), static_cast<qsizetype>(vok::VOK_VERSION.size()));
}

// Plain text, so a name or message holding < or & is shown as typed rather than read as markup.
QLabel* plain_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

// If no initial file is given or opening it fails, the welcome program fills the editor; recovery
// is offered after either, and the project pane is filled once the files exist.
VOKEditor::VOKEditor(const QString& initial_file, QWidget* parent) : QWidget(parent) {
    install_accessibility();
    create_window();
    setup_ui();
    if (initial_file.isEmpty() || !_open_initial(initial_file)) {
        show_welcome();
    }
    // Typing that a crash or a kill took away is offered beside it, never in its place.
    files->_offer_recovery();
    _project_frame->_refresh_project();
    // Every key press anywhere in the application passes by _on_key_press.
    qApp->installEventFilter(this);
}

// Removes the application-wide filter the constructor installed, so no event reaches a window
// being destroyed.
VOKEditor::~VOKEditor() {
    qApp->removeEventFilter(this);
}

// Title with version, a first size of 900 by 650, and the theme's background painted behind every
// child.
void VOKEditor::create_window() {
    setObjectName(QStringLiteral("root"));
    setWindowTitle(QStringLiteral("VOK 编辑器 v%1 — Vivid Open Kit").arg(version()));
    resize(900, 650);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme::background);
    setPalette(palette);
    setAutoFillBackground(true);
    // Every scrollbar of the window, the panes' own included, in the dark look.
    setStyleSheet(theme::scroll_bar_style());
}

// The order matters: create_runner needs editor, output, stage and _run_button; create_watch_parts
// needs stopper and live from create_stage_parts and the status bar; create_keep_parts needs
// files.
void VOKEditor::setup_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _toolbar = create_toolbar();
    _main_frame = create_main_area();
    status_bar = create_status_bar();
    layout->addWidget(_toolbar);
    // Only the main area stretches; the toolbar has a fixed height and the status bar a fixed
    // vertical policy.
    layout->addWidget(_main_frame, 1);
    layout->addWidget(status_bar);
    create_runner();
    _updates = new UpdateWindows(this);
    create_stage_parts();
    create_watch_parts();
    create_files();
    create_keep_parts();
}

// ---------------------------------------------------------------------------------------
// Toolbar.

QWidget* VOKEditor::create_toolbar() {
    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("toolbar"));
    // 36 px high; every toolbar button is 36 - 4 - 4 = 28 px, leaving 4 px above and below.
    toolbar->setFixedHeight(36);
    toolbar->setAttribute(Qt::WA_StyledBackground);
    toolbar->setStyleSheet(QStringLiteral("#toolbar { background: #252526; }"));

    auto* logo = plain_label(QStringLiteral("VOK"), toolbar);
    logo->setFont(theme::mono_font(12, true));
    logo->setStyleSheet(QStringLiteral("color: #569cd6;"));
    auto* tagline = plain_label(QStringLiteral("v%1 · 生动开放套件").arg(version()), toolbar);
    tagline->setFont(theme::mono_font(9));
    tagline->setStyleSheet(QStringLiteral("color: #6a9955;"));
    file_label = new ElidedLabel(toolbar);
    file_label->set_full_text(QStringLiteral("未命名.ovk"));
    file_label->setObjectName(QStringLiteral("file_label"));
    file_label->setFont(theme::mono_font(9));
    file_label->setStyleSheet(QStringLiteral("color: #888;"));

    // The quick-run button alone has the purple look.
    const QString quick_style = theme::button_style(QStringLiteral("#7c3aed"), QStringLiteral("white"),
                                                    QStringLiteral("#8b5cf6"), QStringLiteral("white"), false);
    // Slightly narrower than elsewhere, so that at the window's first width the row of
    // buttons leaves the file's name room to show whole.
    const QString standard = theme::standard_button_style() + QStringLiteral("QPushButton { padding: 2px 5px; }");
    // One toolbar button: its text, style, boldness, spacing before and after it, and its action.
    // A null action marks the update button, whose action takes an argument and is connected
    // through a lambda instead.
    struct ButtonSpec {
        QString text;
        QString style;
        bool bold;
        int left;
        int right;
        void (VOKEditor::*action)();
    };
    // Order here is order in the row, left to right after the examples button.
    const ButtonSpec buttons[] = {
        {QStringLiteral("🎬 一键运行"), quick_style, true, 2, 4, &VOKEditor::quick_run},
        // The run button with the stop button beside it, which keep their own looks.
        {QStringLiteral("▶ 运行"), QString(), true, 2, 10, &VOKEditor::run_code},
        {QStringLiteral("📄 新建"), standard, false, 2, 2, &VOKEditor::new_file},
        {QStringLiteral("💾 保存"), standard, false, 2, 2, &VOKEditor::save_file},
        {QStringLiteral("📂 打开"), standard, false, 2, 2, &VOKEditor::open_file},
        {QStringLiteral("🔄 检查更新"), standard, false, 2, 2, nullptr},
        {QStringLiteral("📜 更新日志"), standard, false, 2, 2, &VOKEditor::show_changelog},
    };

    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(10);
    row->addWidget(logo);
    row->addSpacing(2);
    row->addWidget(tagline);
    row->addSpacing(12);
    row->addWidget(file_label);
    // The stretch sits between the file name and the buttons, so the buttons keep to the right and
    // the name takes what width is left.
    row->addStretch(1);
    row->addSpacing(2);
    row->addWidget(create_examples_button());
    row->addSpacing(2);
    for (const ButtonSpec& spec : buttons) {
        row->addSpacing(spec.left);
        // Comparing member pointers: the run entry places the run button with the stop button
        // beside it, and its text and style go unused.
        if (spec.action == &VOKEditor::run_code) {
            row->addWidget(create_run_controls());
            row->addSpacing(spec.right);
            continue;
        }
        QPushButton* button = create_toolbar_button(spec.text, spec.style, spec.bold);
        if (spec.action != nullptr) {
            connect(button, &QPushButton::clicked, this, spec.action);
        } else {
            // true: a check the user asked for, unlike the one run() starts on its own.
            connect(button, &QPushButton::clicked, this, [this] { check_for_update(true); });
        }
        row->addWidget(button);
        row->addSpacing(spec.right);
    }
    return toolbar;
}

// Holds the RunButton and the stop button; create_runner connects run_started and run_finished to
// the RunButton's running look.
QWidget* VOKEditor::create_run_controls() {
    _run_controls = new QWidget(this);
    _run_controls->setObjectName(QStringLiteral("run_controls"));
    auto* row = new QHBoxLayout(_run_controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    _run_button = new RunButton(_run_controls);
    // The same 28 px as create_toolbar_button, so the run button lines up with the others.
    _run_button->setFixedHeight(36 - 4 - 4);
    connect(_run_button, &QPushButton::clicked, this, &VOKEditor::run_code);
    row->addWidget(_run_button);
    // Enabled while something runs (StopControl); the focus stays where it was.
    const QString stop_style = theme::button_style(QStringLiteral("#a1260d"), QStringLiteral("white"),
                                                   QStringLiteral("#c72e0f"), QStringLiteral("white"), false) +
                               QStringLiteral(" QPushButton:disabled { background: #3c3c3c; color: #6e6e6e; }");
    // Made with _run_controls as parent, so it moves and hides with the run button.
    stop_button = create_toolbar_button(QStringLiteral("⏹ 停止"), stop_style, true, _run_controls);
    stop_button->setFocusPolicy(Qt::NoFocus);
    stop_button->setToolTip(QStringLiteral("停止运行 (Ctrl+F2)"));
    connect(stop_button, &QPushButton::clicked, this, &VOKEditor::stop_run);
    row->addWidget(stop_button);
    return _run_controls;
}

QPushButton* VOKEditor::create_toolbar_button(const QString& text, const QString& style, bool bold, QWidget* parent) {
    // Without a given parent the button belongs to the window.
    auto* button = new QPushButton(text, parent != nullptr ? parent : this);
    button->setAccessibleName(text);
    button->setFont(theme::mono_font(9, bold));
    button->setStyleSheet(style);
    button->setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard where it was: typing goes on in the program text, and
    // the blank bar never presses the button again.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFlat(true);
    // 36 - 4 - 4 = 28 px: the toolbar's height less 4 px above and below.
    button->setFixedHeight(36 - 4 - 4);
    return button;
}

QPushButton* VOKEditor::create_examples_button() {
    // The drop-down arrow sits at the right, inside the button's padding.
    const QString style = theme::standard_button_style() +
                          QStringLiteral("QPushButton { padding-right: 18px; }"
                                         "QPushButton::menu-indicator { subcontrol-origin: padding;"
                                         " subcontrol-position: right center; right: 5px; }");
    QPushButton* button = create_toolbar_button(QStringLiteral("📚 示例"), style, false);
    button->setObjectName(QStringLiteral("examples_button"));
    // Opening the menu leaves the keyboard with the code editor.
    button->setFocusPolicy(Qt::NoFocus);
    // The menu lists the examples folder; a chosen example goes to open_example, which asks before
    // discarding changes.
    auto* menu = new ExamplesMenu(ExamplesMenu::find_examples_folder(), button);
    button->setMenu(menu);
    connect(menu, &ExamplesMenu::example_chosen, this, [this](const QString& path) { open_example(path); });
    return button;
}

// ---------------------------------------------------------------------------------------
// The three panes.

QWidget* VOKEditor::create_main_area() {
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("main_frame"));
    // project_tree is the panel's own tree, kept so other code can reach it directly.
    _project_frame = new ProjectPanel(area);
    project_tree = _project_frame->tree();
    name_scroll_bars(project_tree, QStringLiteral("项目"));
    _left_frame = create_editor_pane();
    _right_frame = create_stage_pane();

    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_project_frame);
    // The editor and the stage share the width left of the project pane equally.
    row->addWidget(_left_frame, 1);
    row->addWidget(_right_frame, 1);
    return area;
}

// The Ignored horizontal policy lets a header shrink below its text's width, so a long title never
// widens its pane.
QLabel* VOKEditor::create_header(const QString& text, QWidget* parent) {
    QLabel* header = plain_label(text, parent);
    header->setFont(theme::mono_font(9));
    header->setStyleSheet(theme::header_style());
    header->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return header;
}

QFrame* VOKEditor::create_editor_pane() {
    auto* pane = new QFrame(this);
    pane->setObjectName(QStringLiteral("left_frame"));
    // Ignored in both directions: the pane's size comes only from its layout stretch, never from
    // its contents, so long code lines do not push the stage aside.
    pane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    line_numbers = new LineNumberArea(pane);
    editor = new CodeEditor(pane);
    editor_scrollbar = new QScrollBar(Qt::Vertical, pane);
    editor_scrollbar->setObjectName(QStringLiteral("editor_scrollbar"));
    editor_scrollbar->setAccessibleName(QStringLiteral("代码滚动条"));
    // Line numbers and the outside scroll bar follow the editor from here on.
    editor->couple(line_numbers, editor_scrollbar);
    // Each change in the number of lines rewrites the status bar's count.
    connect(editor, &CodeEditor::line_count_changed, this, &VOKEditor::_show_status);
    connect(editor, &CodeEditor::run_requested, this, &VOKEditor::run_code);

    output = new Console(pane);
    // Clicking an error in the console selects its line in the program text.
    connect(output, &Console::error_line_clicked, editor, &CodeEditor::select_line);
    // Zoom acts on the editor, its line numbers and the console together.
    zoom = new ZoomControl(pane, editor, line_numbers, output);

    auto* editor_row = new QHBoxLayout;
    editor_row->setContentsMargins(0, 0, 0, 0);
    editor_row->setSpacing(0);
    editor_row->addWidget(line_numbers);
    editor_row->addWidget(editor, 1);
    editor_row->addWidget(editor_scrollbar);

    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _editor_header = new QWidget(pane);
    _editor_header->setObjectName(QStringLiteral("editor_header"));
    _editor_header->setAttribute(Qt::WA_StyledBackground);
    _editor_header->setStyleSheet(QStringLiteral("#editor_header { background: #252526; }"));
    auto* header_row = new QHBoxLayout(_editor_header);
    header_row->setContentsMargins(0, 0, 0, 0);
    header_row->setSpacing(0);
    header_row->addWidget(create_header(QStringLiteral("   代码编辑器"), _editor_header), 1);
    column->addWidget(_editor_header);
    // The recovery bar sits between the header and the text, hidden or shown by itself.
    recovery_bar = new RecoveryBar(editor, pane);
    column->addWidget(recovery_bar);
    column->addLayout(editor_row, 1);
    column->addWidget(create_console_header(pane));
    // Console and variables share the bottom row 3 to 2; neither can be dragged down to nothing.
    auto* below = new QSplitter(Qt::Horizontal, pane);
    below->setChildrenCollapsible(false);
    below->addWidget(output);
    variables = new VariablesPane(below);
    below->addWidget(variables);
    variables->hide();
    below->setStretchFactor(0, 3);
    below->setStretchFactor(1, 2);
    column->addWidget(below);
    return pane;
}

QWidget* VOKEditor::create_console_header(QWidget* parent) {
    auto* row_widget = new QWidget(parent);
    row_widget->setObjectName(QStringLiteral("console_header"));
    row_widget->setAttribute(Qt::WA_StyledBackground);
    row_widget->setStyleSheet(QStringLiteral("#console_header { background: #252526; }"));
    auto* row = new QHBoxLayout(row_widget);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(0);
    row->addWidget(create_header(QStringLiteral("  📋 输出"), row_widget), 1);
    // The variables pane shows or hides with this button; hidden at first, so the console
    // keeps its whole width until someone asks for the variables.
    variables_button = new QPushButton(QStringLiteral("📊 变量"), row_widget);
    variables_button->setAccessibleName(QStringLiteral("📊 变量"));
    variables_button->setCheckable(true);
    variables_button->setChecked(false);
    variables_button->setFocusPolicy(Qt::NoFocus);
    variables_button->setFont(theme::mono_font(9));
    variables_button->setStyleSheet(theme::standard_button_style() + QStringLiteral(" QPushButton { padding: 1px 6px; }"));
    connect(variables_button, &QPushButton::toggled, this, [this](bool shown) { variables->setVisible(shown); });
    row->addWidget(variables_button);
    return row_widget;
}

QFrame* VOKEditor::create_stage_pane() {
    auto* pane = new QFrame(this);
    pane->setObjectName(QStringLiteral("right_frame"));
    pane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    stage = new StageView(pane);
    name_scroll_bars(stage, QStringLiteral("舞台"));

    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header row holds the stage's title, the live-stage switch and the keep-and-share buttons.
    _stage_header = new QWidget(pane);
    _stage_header->setObjectName(QStringLiteral("stage_header"));
    _stage_header->setAttribute(Qt::WA_StyledBackground);
    _stage_header->setStyleSheet(QStringLiteral("#stage_header { background: #252526; }"));
    auto* header_row = new QHBoxLayout(_stage_header);
    header_row->setContentsMargins(0, 0, 0, 0);
    header_row->setSpacing(0);
    // Its indent is changed by quick_run so the exit button does not cover it.
    _stage_title = create_header(QStringLiteral("  🎯 舞台  (Scratch 坐标 x:-240~240, y:-180~180)"), pane);
    header_row->addWidget(_stage_title, 1);
    // Its first state is set from LiveStage in create_stage_parts.
    live_switch = new QCheckBox(QStringLiteral("⚡ 实时舞台"), pane);
    live_switch->setObjectName(QStringLiteral("live_stage_switch"));
    live_switch->setAccessibleName(QStringLiteral("⚡ 实时舞台"));
    live_switch->setAccessibleDescription(QStringLiteral("运行时舞台跟着程序一起动"));
    live_switch->setFocusPolicy(Qt::StrongFocus);
    live_switch->setStyleSheet(QStringLiteral("QCheckBox { background: #252526; color: #ccc; padding: 3px 8px; }"));
    header_row->addWidget(live_switch);
    column->addWidget(_stage_header);
    column->addWidget(stage, 1);
    return pane;
}

QLabel* VOKEditor::create_status_bar() {
    QLabel* bar = new StatusBar(this);
    // Shows 0 lines until the editor's first line_count_changed.
    bar->setText(QStringLiteral("VOK v%1  |  行数: 0").arg(version()));
    bar->setFont(theme::mono_font(9));
    bar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Ignored horizontally, so a long note such as the pause line never widens the window.
    bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    bar->setStyleSheet(QStringLiteral("QLabel { background: #007acc; color: white; padding: 2px 4px; }"));
    return bar;
}

void VOKEditor::create_runner() {
    // The controller runs the editor's text, writes to the console and draws on the stage; the run
    // button's look follows its start and finish.
    runner = new RunController(editor, output, stage, this);
    connect(runner, &RunController::run_started, _run_button, [this] { _run_button->set_running(true); });
    connect(runner, &RunController::run_finished, _run_button, [this] { _run_button->set_running(false); });
}

// The stage view draws, the animator moves, the body runner runs clicks and touches, the
// popup windows open; the run controller hands each run's results to them.
void VOKEditor::create_stage_parts() {
    connect(stage, &StageView::note, output, [this](const QString& text) {
        output->_log(text, QStringLiteral("info"));
    });
    // Relative paths in a program resolve from its file's folder; a program with no file gets an
    // empty QString.
    stage->set_base_folder([this] { return current_file.isEmpty() ? QString() : QFileInfo(current_file).absolutePath(); });
    animator = new StageAnimator(stage, this);
    // Bodies post through the same services as the runner.
    bodies = new BodyRunner(stage, animator, runner->services(), this);
    connect(bodies, &BodyRunner::note, output,
            [this](const QString& text, const QString& tag) { output->_log(text, tag); });
    popups = new PopupWindows(this);
    connect(bodies, &BodyRunner::popups_asked, popups, &PopupWindows::_show_popups);
    runner->attach_stage(animator, popups);
    connect(stage, &StageView::bot_clicked, bodies, &BodyRunner::on_bot_click);
    // StopControl can stop both a run and the bodies, and drives the stop button's enabled state.
    stopper = new StopControl(runner, bodies, stop_button, this);
    // Touches the animator finds are run as touch bodies.
    connect(animator, &StageAnimator::touch_found, bodies, &BodyRunner::_run_touch);
    live = new LiveStage(stage, animator, popups, this);
    runner->attach_live(live);
    bodies->set_live(live);
    // Set before the connect below, so this first setting does not call set_switched_on back.
    live_switch->setChecked(live->switched_on());
    connect(live_switch, &QCheckBox::toggled, live, &LiveStage::set_switched_on);
    connect(live, &LiveStage::body_error, output, [this](const QString& text) {
        output->_log(text, QStringLiteral("error"));
    });
    connect(live, &LiveStage::hint, output, [this](const QString& text) { output->_log(text, QStringLiteral("info")); });
    connect(live, &LiveStage::click_after_run, bodies, [this](const QString& name) {
        // A click that LiveStage passes on after a run reaches the body runner at 0, 0.
        bodies->on_bot_click(name, 0, 0);
    });
}

void VOKEditor::create_watch_parts() {
    WatchControl::Parts parts;
    parts.runner = runner;
    parts.bodies = bodies;
    parts.stopper = stopper;
    parts.editor = editor;
    parts.live = live;
    parts.status = status_bar;
    // Once the program no longer rests, the status bar goes back to the line count.
    parts.restore_status = [this] { _show_status(editor->blockCount()); };
    parts.window = this;
    watcher = new WatchControl(parts, this);
    // The watch buttons sit in the editor header, right of its title.
    _editor_header->layout()->addWidget(watcher->controls());
    // While the recovery bar shows, F6 is its own; WatchControl watches its showing and hiding.
    watcher->yield_pause_key_to(recovery_bar);
    create_variables_feed();
    // Each change of breakpoints reaches the step gate through WatchControl.
    breakpoints = new Breakpoints(editor, line_numbers, this);
    connect(breakpoints, &Breakpoints::changed, watcher, &WatchControl::set_breakpoints);
}

void VOKEditor::create_variables_feed() {
    // One feed, shared by the program-thread lambda and the window-thread connections below, so
    // both compare against the same last values.
    auto feed = std::make_shared<VarFeed>();
    // The program's thread only looks and posts; the pane gathers on the window thread.
    runner->attach_variables([feed, services = runner->services(), pane = QPointer<VariablesPane>(variables)](
                                 const vok::Env& env, bool rests) {
        // look gives changes only when there are some; nothing is posted otherwise. The QPointer
        // drops a post whose pane was deleted before it ran.
        if (std::optional<vok::VarChanges> changes = feed->look(env, rests)) {
            services->post([pane, changes = std::move(*changes), rests] {
                if (pane) {
                    pane->take(changes, rests);
                }
            });
        }
    });
    // A new run resets the feed and empties the pane; until then the pane keeps the last run's
    // values.
    connect(runner, &RunController::run_started, variables, [this, feed] {
        feed->restart();
        variables->clear();
    });
    // The last statements ran after the last look: one more look when a run or body ends,
    // unless a body holds the stage (its own looks follow).
    const auto last_look = [this, feed] {
        const vok::EnvPtr& env = runner->env();
        // If the stage lock is taken, a body is running and its own looks will follow, so this
        // look is skipped; leave is called only after a successful try_enter.
        if (!env || !stage->lock()->try_enter()) {
            return;
        }
        // true: shown at once, not gathered.
        if (std::optional<vok::VarChanges> changes = feed->look(*env, true)) {
            variables->take(*changes, true);
        }
        stage->lock()->leave();
    };
    connect(runner, &RunController::run_finished, variables, last_look);
    connect(bodies, &BodyRunner::click_finished, variables, last_look);
    connect(bodies, &BodyRunner::touch_finished, variables, last_look);
}

void VOKEditor::create_files() {
    files = new FileManager(editor, output, file_label, this);
    files->set_start_folder(_project_frame->project_root());
    files->set_recovery_bar(recovery_bar);
    // The current file is kept here, given to the run services and to the breakpoints, so each
    // file has its own breakpoints.
    connect(files, &FileManager::current_file_changed, this, [this](const QString& path) {
        current_file = path;
        runner->services()->set_current_file(path);
        breakpoints->set_file(path);
    });
    // Opening another program drops the stage of the current run, stops it, stops animations and
    // clears the stage.
    connect(files, &FileManager::program_opened, this, &VOKEditor::_forget_stage);
    // Unsaved text is in the recovery copy before any library code runs.
    connect(editor, &CodeEditor::library_code_ahead, this, [this] { files->recovery().write_pending(); });
    connect(_project_frame, &ProjectPanel::open_requested, files, &FileManager::open_from_tree);
    connect(_project_frame, &ProjectPanel::file_renamed, files, &FileManager::file_renamed);
    connect(_project_frame, &ProjectPanel::file_deleted, files, &FileManager::file_deleted);
    connect(_project_frame, &ProjectPanel::note, output,
            [this](const QString& text) { output->_log(text, QStringLiteral("info")); });
    // Saving from the keyboard, as in every editor.
    auto* save_key = new QShortcut(QKeySequence::Save, this);
    connect(save_key, &QShortcut::activated, this, &VOKEditor::save_file);
    auto* new_key = new QShortcut(QKeySequence::New, this);
    connect(new_key, &QShortcut::activated, this, &VOKEditor::new_file);
}

void VOKEditor::create_keep_parts() {
    HistoryControl::Parts parts;
    parts.runner = runner;
    parts.stage = stage;
    parts.editor = editor;
    parts.files = files;
    parts.console = output;
    parts.window = this;
    parts.current_file = [this] { return current_file; };
    // History is kept at RunHistory's default path.
    history = new HistoryControl(parts, new RunHistory(RunHistory::default_path(), {}, this), this);
    KeepTools::Parts tools;
    tools.stage = stage;
    tools.console = output;
    tools.files = files;
    tools.current_file = [this] { return current_file; };
    tools.project_root = [this] { return _project_frame->project_root(); };
    keep_tools = new KeepTools(tools, _stage_header);
    // The keep-and-share buttons go after the live switch in the stage header.
    _stage_header->layout()->addWidget(keep_tools);
    // Each finished run is told to the keep tools.
    connect(runner, &RunController::run_finished, keep_tools, &KeepTools::run_ended);
    connect(keep_tools, &KeepTools::project_changed, _project_frame, &ProjectPanel::_refresh_project);
    // The file's name opens its history: the toolbar has no room left for another button
    // at the window's first width.
    file_label->setCursor(Qt::PointingHandCursor);
    file_label->setToolTip(QStringLiteral("🕘 历史：点这里看每次运行的版本"));
}

// Reached by clicking the file name; see eventFilter.
void VOKEditor::show_history() {
    history->show_history();
}

void VOKEditor::_show_status(int line_count) {
    // Also the status bar's text after a rest ends, through restore_status.
    status_bar->setText(QStringLiteral("VOK v%1  |  行数: %2").arg(version()).arg(line_count));
}

// ---------------------------------------------------------------------------------------
// Start, default program, running.

int VOKEditor::run() {
    show();
    if (layout() != nullptr) {
        // Laid out at once, so the widgets have their sizes when the window first shows.
        layout()->activate();
    }
    // In front of every window for a moment, so the editor does not open behind others.
    if (QWindow* window = windowHandle()) {
        window->setFlag(Qt::WindowStaysOnTopHint, true);
    }
    raise();
    activateWindow();
    // Typing goes straight into the program text.
    editor->setFocus();
    QTimer::singleShot(STAY_ON_TOP_MS, this, [this] {
        if (QWindow* window = windowHandle()) {
            // Back to a normal window once it has come to the front.
            window->setFlag(Qt::WindowStaysOnTopHint, false);
        }
    });
    QTimer::singleShot(AUTO_UPDATE_CHECK_MS, this, [this] { check_for_update(false); });
    // Returns the event loop's exit code once it ends, which closeEvent brings about.
    return QApplication::exec();
}

void VOKEditor::show_welcome(bool autorun) {
    editor->set_program_text(QString::fromUtf8(DEFAULT_CODE));
    files->mark_clean();
    // Line numbers and highlighting are redone for the new text.
    editor->update_line_numbers();
    editor->_highlight_code();
    if (autorun) {
        run_code();
    }
}

void VOKEditor::run_code() {
    runner->run_code();
}

void VOKEditor::stop_run() {
    stopper->stop();
}

void VOKEditor::quick_run() {
    // A second quick run while full stage does nothing; quick_exit clears the flag.
    if (_fullscreen) {
        return;
    }
    _fullscreen = true;
    // The completion list belongs to the editor, which is about to hide.
    editor->_close_suggest();
    // The stage pane alone fills the main area.
    _toolbar->hide();
    _project_frame->hide();
    _left_frame->hide();
    status_bar->hide();

    // A child of the window itself, placed 10 px from its top left corner and raised above the
    // stage.
    _fs_exit = new QPushButton(QStringLiteral("✖ 退出 (Esc)"), this);
    _fs_exit->setObjectName(QStringLiteral("fs_exit"));
    _fs_exit->setAccessibleName(_fs_exit->text());
    _fs_exit->setFont(theme::mono_font(9, true));
    _fs_exit->setStyleSheet(theme::button_style(QStringLiteral("#f44747"), QStringLiteral("white"),
                                                QStringLiteral("#ff6b6b"), QStringLiteral("white"), false));
    _fs_exit->setCursor(Qt::PointingHandCursor);
    _fs_exit->setFocusPolicy(Qt::NoFocus);
    _fs_exit->setFlat(true);
    connect(_fs_exit, &QPushButton::clicked, this, &VOKEditor::quick_exit);
    _fs_exit->adjustSize();
    _fs_exit->move(10, 10);
    _fs_exit->show();
    _fs_exit->raise();
    // The header text starts right of the exit button, which no longer covers it.
    _stage_title->setIndent(_fs_exit->width() + 20);
    if (console_strip == nullptr) {
        // Made once, on the stage's viewport, and reused: it gets each printed line and is emptied
        // when a run starts. quick_exit only hides it.
        console_strip = new ConsoleStrip(stage->viewport());
        connect(runner, &RunController::line_printed, console_strip,
                [this](const QString& text) { console_strip->add_line(text); });
        connect(runner, &RunController::run_started, console_strip, [this] { console_strip->clear_lines(); });
    }
    console_strip->show();

    // The stage takes its new size before the program places objects on it.
    QTimer::singleShot(FULL_STAGE_RUN_DELAY_MS, this, &VOKEditor::run_code);
}

// The exit button is hidden and deleted later, as this may run from its own click.
void VOKEditor::quick_exit() {
    if (!_fullscreen) {
        return;
    }
    _fullscreen = false;
    if (_fs_exit != nullptr) {
        _fs_exit->hide();
        _fs_exit->deleteLater();
        _fs_exit = nullptr;
    }
    _toolbar->show();
    _project_frame->show();
    _left_frame->show();
    status_bar->show();
    // -1 returns the title to its usual indent.
    _stage_title->setIndent(-1);
    if (console_strip != nullptr) {
        console_strip->hide();
    }
}

// ---------------------------------------------------------------------------------------
// Files.

bool VOKEditor::_open_initial(const QString& path) {
    return files->_open_initial(path);
}

bool VOKEditor::_load_ovk(const QString& path) {
    return files->_load_ovk(path);
}

void VOKEditor::open_example(const QString& path) {
    try {
        // Nothing is opened if the user keeps the current changes.
        if (!files->_confirm_discard()) {
            return;
        }
        const std::optional<QString> text = ExamplesMenu::read_example(path);
        if (!text) {
            show_error_box(this, QStringLiteral("无法打开示例"), QStringLiteral("无法读取该示例：\n%1").arg(path));
            return;
        }
        // A copy with no file behind it: the example itself is never written to.
        files->open_copy(*text, ExamplesMenu::copy_label(path));
    } catch (const std::exception& failure) {
        show_error_box(this, QStringLiteral("无法打开示例"), QString::fromUtf8(failure.what()));
    }
}

void VOKEditor::new_file() {
    try {
        if (!files->_confirm_discard()) {
            return;
        }
        // An empty label: unlike an example's copy, a new program has no name to show.
        files->open_copy(QString::fromUtf8(NEW_PROGRAM_CODE), QString());
        // Typing goes on below the first line.
        editor->moveCursor(QTextCursor::End);
        editor->setFocus();
    } catch (const std::exception& failure) {
        show_error_box(this, QStringLiteral("无法新建程序"), QString::fromUtf8(failure.what()));
    }
}

void VOKEditor::_forget_stage() {
    // The order: the run's stage is dropped first, then the run is stopped, the animations halt
    // and the stage forgets the program.
    runner->drop_stage_of_current_run();
    stopper->stop();
    animator->stop_all();
    stage->forget_program();
}

bool VOKEditor::_confirm_discard() {
    return files->_confirm_discard();
}

void VOKEditor::save_file() {
    // The start folder is set again before each save, as the project root can change between
    // saves.
    files->set_start_folder(_project_frame->project_root());
    files->save_file();
}

void VOKEditor::open_file() {
    files->set_start_folder(_project_frame->project_root());
    // The open dialog starts in the project root as well.
    files->open_file();
}

void VOKEditor::check_for_update(bool manual) {
    _updates->check_for_update(manual);
}

void VOKEditor::show_changelog() {
    _updates->show_changelog();
}

// ---------------------------------------------------------------------------------------
// Window events.

void VOKEditor::closeEvent(QCloseEvent* event) {
    // Cancelling the discard question keeps the window open.
    if (!files->_confirm_discard()) {
        event->ignore();
        return;
    }
    // Saved or let go on purpose: no recovery copy is left for the next start.
    files->_end_session();
    event->accept();
    // Ends the event loop even while a run worker or a dialog is still busy.
    QCoreApplication::quit();
}

bool VOKEditor::eventFilter(QObject* watched, QEvent* event) {
    // A release on the file name opens the history and goes no further; before create_keep_parts
    // there is no history and the click passes on.
    if (watched == file_label && event->type() == QEvent::MouseButtonRelease && history != nullptr) {
        show_history();
        return true;
    }
    // The Stop key works in every window of the editor, the input dialog among them.
    if (event->type() == QEvent::KeyPress && watched->isWindowType() &&
        StopControl::is_stop_key(*static_cast<QKeyEvent*>(event)) && stopper != nullptr) {
        // The stop key is used up here; stopper is null until create_stage_parts, so earlier key
        // presses pass on.
        stop_run();
        return true;
    }
    // A key press reaches the application once through its window, then again through
    // each widget it passes; only the window's delivery is looked at.
    if (event->type() == QEvent::KeyPress && watched->isWindowType() && watched == windowHandle()) {
        // Escape in full stage leaves it, and the key still goes on to _on_key_press and the
        // widgets.
        auto* key = static_cast<QKeyEvent*>(event);
        if (_fullscreen && key->key() == Qt::Key_Escape) {
            quick_exit();
        }
        _on_key_press(key);
    }
    // Every other event goes on as usual.
    return QWidget::eventFilter(watched, event);
}

void VOKEditor::_on_key_press(QKeyEvent* event) {
    // Only keys typed on the stage reach the program; the editor's typing stays its own.
    if (event == nullptr || !stage->hasFocus()) {
        return;
    }
    // A key with no name gives an empty string and is not queued for the program.
    const std::string key = key_text(*event);
    if (!key.empty()) {
        runner->services()->_append_key(key);
    }
}
