// The editor's file: loading and saving with their dialogs' outcomes, the mark and the
// question for unsaved changes, the open file kept in step with the project tree, the
// recovery copy that outlives a killed editor, and buttons that leave the focus alone.
// Also what other programs do to the file meanwhile, and writes past a file-size limit.

#include <sys/resource.h>
#include <sys/stat.h>

#include <QAccessible>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <csignal>
#include <memory>

#include "code/CodeEditor.h"
#include "look/ElidedLabel.h"
#include "run/Console.h"
#include "files/FileManager.h"
#include "files/ProjectPanel.h"
#include "files/RecoveryBar.h"
#include "files/RecoveryStore.h"
#include "run/RunController.h"
#include "temp_settings.h"
#include "window/VOKEditor.h"
#include "files/atomic_write.h"
#include "dialog_helpers.h"
#include "file_helpers.h"

namespace {

// The upper bound for every wait on a run in this file, in milliseconds.
constexpr int RUN_TIMEOUT_MS = 20000;
// The suffix the file label adds after the name while there are unsaved changes.
const QString MARK = QStringLiteral(" ●");

std::unique_ptr<VOKEditor> open_window(const QString& file = QString()) {
    // The window is constructed with the file to open, or with an empty string for none.
    auto window = std::make_unique<VOKEditor>(file);
    // Waits until the runner is idle, so each test begins without a run in progress. A timeout
    // only logs a warning, and the window is still returned.
    if (!QTest::qWaitFor([&] { return !window->runner->running(); }, RUN_TIMEOUT_MS)) {
        qWarning("the window's first run did not end within %d ms", RUN_TIMEOUT_MS);
    }
    return window;
}

// Text put in at the end, as typing does: the text counts as changed.
void type(VOKEditor& window, const QString& text) {
    // The cursor is moved to the end first, so the text is appended. Inserting through the
    // editor's cursor is an edit of the document, so the tests see it as an unsaved change.
    window.editor->moveCursor(QTextCursor::End);
    window.editor->textCursor().insertText(text);
}

// The project tree's rows, once its scan thread is done.
void settle_tree(VOKEditor& window) {
    // If scanning has not ended within 10 s, QVERIFY records the failure and returns from this
    // helper only.
    QVERIFY(QTest::qWaitFor([&] { return !window._project_frame->scanning(); }, 10000));
}

// A Python string literal holding the path.
QByteArray python_text(const QString& path) {
    // Backslashes are doubled before quotes are escaped. In the other order, the backslash added
    // before each quote would be doubled too. For example, a'b becomes 'a\'b'.
    return "'" + path.toUtf8().replace("\\", "\\\\").replace("'", "\\'") + "'";
}

QTreeWidgetItem* row_named(QTreeWidget* tree, const QString& text) {
    // MatchRecursive also searches rows nested in folders. The first match is returned, or nullptr
    // when no row has that text.
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

// Writes larger than `bytes` fail with EFBIG while the guard lives, even for the superuser.
struct FileSizeLimit {
    rlimit old{};
    explicit FileSizeLimit(rlim_t bytes) {
        // By default, a write past RLIMIT_FSIZE ends the process with SIGXFSZ. Ignoring the signal
        // makes the write fail with EFBIG instead, so the test keeps running.
        std::signal(SIGXFSZ, SIG_IGN);
        // The old limits are kept for the destructor. Only the soft limit is lowered and the hard
        // limit stays, so raising the soft limit back needs no privilege.
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
};

// The permission bits of a file or folder, as `ls -l` shows them.
int mode_of(const QString& path) {
    struct stat info {};
    // Masking with 0777 drops the file-type bits and keeps the permissions, so a plain folder
    // reads as 0700. A failed stat gives -1, which equals no mode.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

// What the changed-file box showed before it was answered: its title, text, every button label and
// the label of its default button, empty when it has none.
struct ChangedBox {
    QString title;
    QString text;
    QStringList buttons;
    QString default_button;
};

// Answers the question before a save over a file another program changed. After "另存为"
// the file dialog that follows is given `save_as`.
// Chooses `save_as` in the file chooser that follows the box. A tick that still finds the
// box closing waits for the chooser.
void answer_save_as(const QString& save_as) {
    // The timer is owned by pending_answers(). Every 20 ms it looks among top-level widgets for a
    // visible file chooser, because the chooser opens only after the box's button is clicked.
    // Until one shows, the timer keeps polling.
    auto* timer = new QTimer(&pending_answers());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, save_as] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* chooser = qobject_cast<QFileDialog*>(widget);
            if (chooser != nullptr && chooser->isVisible()) {
                // Stopped and scheduled for deletion before answering, so no later tick fills in a
                // second chooser.
                timer->stop();
                timer->deleteLater();
                accept_file(chooser, save_as);
                return;
            }
        }
    });
    timer->start();
}

void answer_changed_box(ChangedBox& seen, const QString& press, const QString& save_as = QString()) {
    // Any modal that is not a message box is closed unanswered, so an unexpected dialog cannot
    // hang the test.
    when_modal([&seen, press, save_as](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (box == nullptr) {
            dialog->close();
            return;
        }
        // Everything is read before any button is pressed, because pressing closes the box.
        seen.title = box->windowTitle();
        seen.text = box->text();
        for (QAbstractButton* button : box->buttons()) {
            seen.buttons << button->text();
        }
        seen.default_button = box->defaultButton() != nullptr ? box->defaultButton()->text() : QString();
        // The chooser poller is started before the click, so it is already running when the
        // chooser opens.
        if (press == QStringLiteral("另存为")) {
            answer_save_as(save_as);
        }
        // Buttons are matched by their label. When none matches `press`, the box is closed
        // instead.
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == press) {
                button->click();
                return;
            }
        }
        box->close();
    });
}

// A child pressing Enter at whatever box comes up, for as long as this lives.
class EnterOnEveryBox {
public:
    // Polls every 20 ms. Each tick that finds a message box as the active modal counts it and
    // sends it Return, the way a child answers whatever comes up.
    EnterOnEveryBox() {
        _timer.setInterval(20);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++_boxes;
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        // The timer is a member, so polling ends when the object is destroyed.
        _timer.start();
    }
    int boxes() const { return _boxes; }

private:
    QTimer _timer;
    int _boxes = 0;
};

// A copy left by an editor that is gone: no lock file holds it.
void plant_copy(const QString& data_home, const QString& id, const QString& file, const QString& text,
                const QString& saved = QStringLiteral("2026-01-02T03:04:05.000Z")) {
    // The copy is JSON with the file it belongs to (empty for untitled text), the text, and a
    // "saved" timestamp. The recovery test below shows that timestamp decides the order in which
    // copies are offered.
    QJsonObject copy;
    copy.insert("file", file);
    copy.insert("text", text);
    copy.insert("saved", saved);
    // The copy is written as <id>.json under VOK/recovery in the data folder, with no lock file
    // beside it, so an editor starting later treats it as left behind.
    write_file(data_home + "/VOK/recovery/" + id + ".json", QJsonDocument(copy).toJson());
}

}  // namespace

class TestFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void load_drops_mark_and_save_writes_none();
    void ctrl_s_saves();
    void load_refuses_invalid_utf8();
    void load_missing_file_notes_it();
    void failed_save_leaves_old_file();
    void save_without_file_asks_where();
    void open_by_dialog();
    void modified_mark_in_label();
    void a_long_name_does_not_widen_the_window();
    void close_with_unsaved_changes_data();
    void close_with_unsaved_changes();
    void open_from_tree_asks_first();
    void rename_and_delete_of_the_open_file();
    void recovery_copy_written_and_dropped();
    void killed_editors_typing_offered_back();
    void recovery_copy_written_before_library_code();
    void library_exit_ends_the_run_not_the_editor();
    void recovery_turned_down_is_gone();
    void recovery_never_replaces_the_requested_file_data();
    void recovery_never_replaces_the_requested_file();
    void recovery_bar_by_keyboard();
    void buttons_leave_the_focus_alone();
    void second_editor_asked_before_saving_over_the_first_data();
    void second_editor_asked_before_saving_over_the_first();
    void unchanged_open_file_follows_the_disk();
    void writes_past_a_file_size_limit_fail_softly();
    void recovery_copies_private_data();
    void recovery_copies_private();

private:
    // TempSettings, _data_home and _project are members, so they last for every test. All tests
    // share one project folder, so each uses its own file names or subfolders.
    TempSettings _settings;
    QTemporaryDir _data_home;
    QTemporaryDir _project;
};

void TestFiles::initTestCase() {
    // Set before any window is made, so recovery copies land in the temporary folder. The
    // copy_path check in recovery_copy_written_and_dropped confirms this.
    qputenv("XDG_DATA_HOME", _data_home.path().toUtf8());
}

void TestFiles::init() {
    // Every test starts without copies, or answers to dialogs, left by an earlier one.
    QDir(_data_home.filePath("VOK/recovery")).removeRecursively();
    // Clears answers still armed by a test that failed before its dialog appeared.
    drop_pending_answers();
}

void TestFiles::load_drops_mark_and_save_writes_none() {
    const QString path = _project.filePath("bom.ovk");
    // The file starts with a UTF-8 byte-order mark and uses CRLF line ends. Loading drops the mark
    // and turns each CRLF into LF.
    write_file(path, "\xEF\xBB\xBF/being/\r\nprint(\"你好\")\r\n");
    auto window = open_window(path);
    // current_file holds the full path the file was loaded from.
    QCOMPARE(window->editor->program_text(), QStringLiteral("/being/\nprint(\"你好\")\n"));
    QCOMPARE(window->current_file, path);
    QCOMPARE(window->file_label->text(), QStringLiteral("bom.ovk"));
    // A file opened at start is shown, not run.
    QVERIFY(!window->output->lines().contains(QStringLiteral("⏳ 运行中...")));

    type(*window, QStringLiteral("x"));
    window->files->save_file();
    // The saved bytes have no byte-order mark and only LF line ends. The typed x follows the final
    // newline.
    QCOMPARE(read_file(path), QByteArray("/being/\nprint(\"你好\")\nx"));
    QCOMPARE(window->file_label->text(), QStringLiteral("bom.ovk"));
}

void TestFiles::ctrl_s_saves() {
    const QString path = _project.filePath("keys.ovk");
    write_file(path, "/being/\n");
    auto window = open_window(path);
    // The window must be shown and active for Ctrl+S to reach the editor's shortcut.
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    window->editor->setFocus();
    type(*window, QStringLiteral("print(1)"));
    // The mark appears after typing, and the save below removes it.
    QCOMPARE(window->file_label->text(), QStringLiteral("keys.ovk") + MARK);
    QTest::keyClick(window->editor, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(read_file(path), QByteArray("/being/\nprint(1)"));
    QCOMPARE(window->file_label->text(), QStringLiteral("keys.ovk"));
    QCOMPARE(window->editor->program_text(), QStringLiteral("/being/\nprint(1)"));
}

void TestFiles::load_refuses_invalid_utf8() {
    const QString path = _project.filePath("gbk.ovk");
    // These bytes are not valid UTF-8, so the load must refuse the file instead of guessing its
    // encoding.
    write_file(path, "/being/\nprint(\"\xc4\xe3\xba\xc3\")");
    auto window = open_window();
    BoxSeen box;
    press_on_box(box, QStringLiteral("确定"));
    // The error box is answered with its OK button, and the load reports false.
    QVERIFY(!window->_load_ovk(path));
    QCOMPARE(box.title, QStringLiteral("无法打开文件"));
    QVERIFY(box.text.contains(QStringLiteral("UTF-8")));
    // The editor keeps its text and its file.
    QCOMPARE(window->editor->program_text(), QString::fromUtf8(DEFAULT_CODE));
    // The refused file does not become the current file.
    QCOMPARE(window->current_file, QString());
}

void TestFiles::load_missing_file_notes_it() {
    auto window = open_window();
    const QString path = _project.filePath("nowhere.ovk");
    // A missing file makes the load return false. The console's last row names the path.
    QVERIFY(!window->_load_ovk(path));
    QCOMPARE(window->output->lines().back(), QStringLiteral("文件不存在: ") + path);
}

void TestFiles::failed_save_leaves_old_file() {
    const QString path = _project.filePath("keep.ovk");
    write_file(path, "/being/\nprint(\"old\")");
    auto window = open_window(path);
    // 3000 extra characters make the text larger than the 1024-byte limit below, so the save's
    // write must fail.
    type(*window, QStringLiteral("\nprint(\"%1\")").arg(QString(3000, QLatin1Char('n'))));
    BoxSeen box;
    press_on_box(box, QStringLiteral("确定"));
    bool saved = true;
    {
        // The limit is scoped to the save alone and is lifted before the checks below read the
        // file.
        FileSizeLimit limit(1024);
        saved = window->files->save_file();
    }
    QVERIFY(!saved);
    QCOMPARE(box.title, QStringLiteral("无法保存文件"));
    QVERIFY(!box.text.isEmpty());
    // The old program is whole, nothing half-written lies beside it, and the text is
    // still counted as unsaved.
    QCOMPARE(read_file(path), QByteArray("/being/\nprint(\"old\")"));
    // Hidden is included, so a dot-prefixed temporary left beside the file would be found. Only
    // the original file may remain.
    QCOMPARE(QDir(_project.path()).entryList({QStringLiteral("keep*")}, QDir::Files | QDir::Hidden),
             QStringList{"keep.ovk"});
    QCOMPARE(window->file_label->text(), QStringLiteral("keep.ovk") + MARK);
}

void TestFiles::save_without_file_asks_where() {
    auto window = open_window();
    QString title;
    QString suffix;
    // The target name has no suffix. The chooser's default suffix adds ".ovk", so the file is read
    // back as target + ".ovk".
    const QString target = _project.filePath("新程序");
    when_modal([&](QWidget* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        // QVERIFY inside the handler returns only from the handler. The values it records are
        // checked after the save returns.
        QVERIFY(chooser != nullptr);
        title = chooser->windowTitle();
        suffix = chooser->defaultSuffix();
        QCOMPARE(chooser->nameFilters(), (QStringList{"VOK 程序 (*.ovk)", "所有文件 (*.*)"}));
        accept_file(chooser, target);
    });
    QVERIFY(window->files->save_file());
    QCOMPARE(title, QStringLiteral("保存 .ovk 文件"));
    QCOMPARE(suffix, QStringLiteral("ovk"));
    // A window opened without a file saves its default program unchanged.
    QCOMPARE(read_file(target + ".ovk"), QByteArray(DEFAULT_CODE));
    QCOMPARE(window->file_label->text(), QStringLiteral("新程序.ovk"));

    // A chooser closed without a name saves nothing.
    auto second = open_window();
    // Closing the chooser gives no name, so the save returns false and the window stays without a
    // file.
    when_modal([](QWidget* dialog) { dialog->close(); });
    QVERIFY(!second->files->save_file());
    QCOMPARE(second->current_file, QString());
}

void TestFiles::open_by_dialog() {
    auto window = open_window();
    QString title;
    QStringList filters;
    when_modal([&](QWidget* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        QVERIFY(chooser != nullptr);
        title = chooser->windowTitle();
        filters = chooser->nameFilters();
        // The chooser is closed without a choice, so open_file has nothing to load.
        chooser->close();
    });
    window->files->open_file();
    QCOMPARE(title, QStringLiteral("打开 .ovk 文件"));
    QCOMPARE(filters, (QStringList{"VOK 程序 (*.ovk)", "所有文件 (*.*)"}));
    // Nothing chosen: the text and the file stay.
    QCOMPARE(window->editor->program_text(), QString::fromUtf8(DEFAULT_CODE));
    // With no file, the label shows the untitled name.
    QCOMPARE(window->file_label->text(), QStringLiteral("未命名.ovk"));
}

void TestFiles::modified_mark_in_label() {
    auto window = open_window();
    QCOMPARE(window->file_label->text(), QStringLiteral("未命名.ovk"));
    type(*window, QStringLiteral("a"));
    QCOMPARE(window->file_label->text(), QStringLiteral("未命名.ovk") + MARK);
    // Undoing the change takes the mark away again.
    QTest::keyClick(window->editor, Qt::Key_Z, Qt::ControlModifier);
    // Undo brings the text back to its saved state, and the mark goes with it. So the mark follows
    // whether the text differs from the saved text, not whether any key was pressed.
    QCOMPARE(window->editor->program_text(), QString::fromUtf8(DEFAULT_CODE));
    QCOMPARE(window->file_label->text(), QStringLiteral("未命名.ovk"));
}

void TestFiles::a_long_name_does_not_widen_the_window() {
    // The name is long enough in both Chinese and Latin characters that it cannot fit in the
    // toolbar.
    const QString name = QStringLiteral("这是一个非常非常非常非常长的文件名字用来测试工具栏_my_very_long_program_name.ovk");
    const QString path = _project.filePath(name);
    write_file(path, "/being/\nprint(1)");
    auto window = open_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The width is taken once the window is exposed. Loading the long name must not change it.
    const int width = window->width();
    QVERIFY(window->files->_load_ovk(path));
    QApplication::processEvents();
    QCOMPARE(window->width(), width);
    const QString shown = window->file_label->text();
    // Shortened in the middle, to the room the toolbar has.
    QVERIFY2(shown.startsWith(QStringLiteral("这")) && shown.contains(QChar(0x2026)) &&
                 shown.endsWith(QStringLiteral("ovk")),
             qPrintable(shown));
    // The full name stays reachable through the tooltip and the accessible name.
    QCOMPARE(window->file_label->toolTip(), name);
    QCOMPARE(window->file_label->accessibleName(), name);
    type(*window, QStringLiteral("x"));
    QVERIFY(window->file_label->text().endsWith(QStringLiteral("ovk") + MARK));
    // The accessible name carries the full name plus the unsaved mark, not the shortened text.
    QCOMPARE(window->file_label->accessibleName(), name + MARK);
    QCOMPARE(window->width(), width);
    // A short name shows whole again.
    write_file(_project.filePath("a.ovk"), "/being/");
    // Clears the unsaved state from the typing above, so the load below starts from a clean
    // editor.
    window->files->mark_clean();
    QVERIFY(window->files->_load_ovk(_project.filePath("a.ovk")));
    QCOMPARE(window->file_label->text(), QStringLiteral("a.ovk"));
    // A name that fits is shown whole and needs no tooltip.
    QCOMPARE(window->file_label->toolTip(), QString());
}

void TestFiles::close_with_unsaved_changes_data() {
    // Each row gives the button pressed, whether the window is gone afterwards, and the bytes the
    // file holds then.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QByteArray>("on_disk");

    QTest::addRow("cancel keeps the window") << "取消" << false << QByteArray("/being/");
    QTest::addRow("don't save closes") << "不保存" << true << QByteArray("/being/");
    QTest::addRow("save writes and closes") << "保存" << true << QByteArray("/being/\nprint(1)");
}

void TestFiles::close_with_unsaved_changes() {
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    QFETCH(QByteArray, on_disk);
    const QString path = _project.filePath("close.ovk");
    write_file(path, "/being/");
    auto window = open_window(path);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    type(*window, QStringLiteral("\nprint(1)"));

    BoxSeen box;
    press_on_box(box, answer);
    // close() raises the question; press_on_box answers it with the row's button.
    window->close();
    QCOMPARE(box.title, QStringLiteral("保存修改"));
    QCOMPARE(box.text, QStringLiteral("「close.ovk」有未保存的修改，要保存吗？"));
    // Sorted, so the comparison does not depend on the order in which the box lays out its
    // buttons.
    box.buttons.sort();
    QCOMPARE(box.buttons, (QStringList{"不保存", "保存", "取消"}));
    QCOMPARE(window->isVisible(), !closes);
    QCOMPARE(read_file(path), on_disk);
    if (!closes) {
        QCOMPARE(window->editor->program_text(), QStringLiteral("/being/\nprint(1)"));
        // After a cancel, the text and the mark are both kept.
        QCOMPARE(window->file_label->text(), QStringLiteral("close.ovk") + MARK);
    }
    // Without unsaved changes, closing asks nothing.
    auto clean = open_window(path);
    // Without unsaved changes, close() succeeds with no answer armed.
    clean->show();
    QVERIFY(clean->close());
}

void TestFiles::open_from_tree_asks_first() {
    write_file(_project.filePath("tree/one.ovk"), "/being/\nprint(\"one\")");
    auto window = open_window();
    // The tree is rooted in the subfolder and rescanned, and settle_tree waits for the scan before
    // any row is looked up.
    window->_project_frame->set_project_root(_project.filePath("tree"));
    window->_project_frame->_refresh_project();
    settle_tree(*window);
    // The text now differs from the saved state, so opening another file must ask first.
    type(*window, QStringLiteral("\n# mine"));
    const QString typed = window->editor->program_text();

    BoxSeen box;
    press_on_box(box, QStringLiteral("取消"));
    // The double-click is answered with cancel, so the typed text stays.
    window->_project_frame->_on_project_dblclick(row_named(window->project_tree, "📄 one.ovk"));
    QCOMPARE(box.title, QStringLiteral("保存修改"));
    QCOMPARE(window->editor->program_text(), typed);

    press_on_box(box, QStringLiteral("不保存"));
    // The same double-click answered with don't-save loads the file and throws the typing away.
    window->_project_frame->_on_project_dblclick(row_named(window->project_tree, "📄 one.ovk"));
    QCOMPARE(window->editor->program_text(), QStringLiteral("/being/\nprint(\"one\")"));
    QCOMPARE(window->file_label->text(), QStringLiteral("one.ovk"));
}

void TestFiles::rename_and_delete_of_the_open_file() {
    const QString folder = _project.filePath("open");
    write_file(folder + "/mine.ovk", "/being/\nprint(\"mine\")");
    auto window = open_window(folder + "/mine.ovk");
    window->_project_frame->set_project_root(folder);
    window->_project_frame->_refresh_project();
    settle_tree(*window);

    // The context menu is built for the file's row, which selects the file that the rename and
    // delete calls below act on.
    window->_project_frame->_build_context_menu(row_named(window->project_tree, "📄 mine.ovk"));
    // The new name is given without an extension, and the ".ovk" is kept, as the label shows.
    window->_project_frame->_rename_to(QStringLiteral("yours"));
    QCOMPARE(window->file_label->text(), QStringLiteral("yours.ovk"));
    QCOMPARE(window->current_file, folder + "/yours.ovk");
    QCOMPARE(window->output->lines().back(), QStringLiteral("✏️ 已重命名: mine.ovk → yours.ovk"));
    // The rename changes the tree, so the next row lookup waits for the scan again.
    settle_tree(*window);

    window->_project_frame->_build_context_menu(row_named(window->project_tree, "📄 yours.ovk"));
    BoxSeen box;
    // The confirmation box is answered yes.
    press_on_box(box, QStringLiteral("是"));
    window->_project_frame->_delete_file();
    QVERIFY(!QFile::exists(folder + "/yours.ovk"));
    QCOMPARE(window->current_file, QString());
    // The text stays; it now lives nowhere else, so it counts as unsaved.
    QCOMPARE(window->editor->program_text(), QStringLiteral("/being/\nprint(\"mine\")"));
    // Only the editor holds the text now, so the label shows the untitled name with the unsaved
    // mark.
    QCOMPARE(window->file_label->text(), QStringLiteral("未命名.ovk") + MARK);
}

void TestFiles::recovery_copy_written_and_dropped() {
    auto window = open_window();
    // A reference to the store inside the window's file manager, used for its copy path below.
    RecoveryStore& recovery = window->files->recovery();
    type(*window, QStringLiteral("\nprint(\"x\")"));
    // Not at every key: the copy follows a few seconds later.
    QVERIFY(!QFile::exists(recovery.copy_path()));
    // Checked at once after typing, there is no copy yet. QTRY then waits up to the store's
    // interval plus 2 s.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(recovery.copy_path()), RecoveryStore::INTERVAL_MS + 2000);
    QVERIFY(recovery.copy_path().startsWith(_data_home.path()));
    // The copy is JSON, so the quotes in the typed text appear escaped with backslashes.
    QVERIFY(read_file(recovery.copy_path()).contains("print(\\\"x\\\")"));
    // Another editor does not take a copy whose owner still runs.
    auto other = open_window();
    // The first window still holds its copy, so the second window finds nothing left behind.
    QVERIFY(other->files->recovery().left_behind().empty());

    const QString target = _project.filePath("rec.ovk");
    write_file(target, "");
    window->files->_load_ovk(target);
    type(*window, QStringLiteral("a"));
    // write_now writes at once, without waiting for the interval.
    window->files->recovery().write_now();
    QVERIFY(QFile::exists(recovery.copy_path()));
    // Saved: the copy goes at once.
    QVERIFY(window->files->save_file());
    // A successful save removes the copy immediately.
    QVERIFY(!QFile::exists(recovery.copy_path()));
}

void TestFiles::killed_editors_typing_offered_back() {
    const QString typed_in = _project.filePath("killed/typed.ovk");
    const QString asked = _project.filePath("killed/asked.ovk");
    write_file(typed_in, "/being/\nprint(\"旧的\")");
    write_file(asked, "/being/\nprint(\"asked\")");
    QProcess child;
    // The child's error output goes to the test's own, so its messages show in the test log.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // RECOVERY_CHILD is a path the build supplies. With --edit, the child edits typed_in and
    // reports on its output.
    child.start(QStringLiteral(RECOVERY_CHILD), {QStringLiteral("--edit"), typed_in});
    QVERIFY(child.waitForStarted());
    QByteArray said;
    // readAllStandardOutput consumes what it returns, so the output is collected across retries
    // until "ready" appears, even if it arrives in pieces.
    QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("ready"), 30000);
    // kill() ends the child with no chance to clean up, so its recovery copy stays behind.
    child.kill();
    QVERIFY(child.waitForFinished());

    // Started with another file: that file opens, and the killed editor's typing waits on the bar.
    auto window = open_window(asked);
    // The file named at start opens, and the killed editor's copy waits on the bar instead of
    // replacing it.
    QCOMPARE(window->current_file, asked);
    QCOMPARE(window->editor->program_text(), QStringLiteral("/being/\nprint(\"asked\")"));
    QVERIFY(window->recovery_bar->isVisibleTo(window.get()));
    QCOMPARE(window->recovery_bar->message(), QStringLiteral("「typed.ovk」有上次没保存的修改"));

    window->recovery_bar->restore_button()->click();
    QCOMPARE(window->editor->program_text(), QStringLiteral("/being/\nprint(\"救回来的程序\")"));
    // Restoring moves the editor to the copy's file. The label is marked because only the copy
    // held this text.
    QCOMPARE(window->current_file, typed_in);
    QCOMPARE(window->file_label->text(), QStringLiteral("typed.ovk") + MARK);
    QVERIFY(!window->recovery_bar->isVisibleTo(window.get()));
    // Restored text is not run, and it has a copy of its own now; the old one is gone.
    QVERIFY(!window->output->lines().contains(QStringLiteral("⏳ 运行中...")));
    // The recovery folder holds exactly one copy: this window's own new one. The killed editor's
    // copy has been removed.
    const QStringList copies = QDir(_data_home.filePath("VOK/recovery")).entryList({"*.json"});
    QCOMPARE(copies, QStringList{QFileInfo(window->files->recovery().copy_path()).fileName()});
    // Restoring changes only the editor; the file on disk keeps its old text.
    QCOMPARE(read_file(typed_in), QByteArray("/being/\nprint(\"旧的\")"));
}

// Library code may end the process, so the parse that colours the text writes the copy
// first: a library's parser already finds the line that imports it in the copy.
void TestFiles::recovery_copy_written_before_library_code() {
    auto window = open_window();
    // The process id keeps the module name apart from those of other test processes.
    const QString library = QStringLiteral("copyprobe_%1").arg(QCoreApplication::applicationPid());
    const QString seen = _project.filePath("seen.txt");
    // The library copies what the recovery copy holds when its parser meets `probe`.
    write_file(_project.filePath("lib/" + library + ".py"),
               "import os\n"
               "COPY = " + python_text(window->files->recovery().copy_path()) + "\n"
               "SEEN = " + python_text(seen) + "\n"
               "def parse_line(text, line, sm):\n"
               "    if text == 'probe':\n"
               "        seen = open(COPY, encoding='utf-8').read() if os.path.exists(COPY) else 'no copy'\n"
               "        open(SEEN, 'w', encoding='utf-8').write(seen)\n"
               "    return None, None\n");
    // The working folder is switched to the project while the parse runs, so the lib folder
    // written above lies under it.
    const QString old_cwd = QDir::currentPath();
    QDir::setCurrent(_project.path());

    QTextCursor end(window->editor->document());
    end.movePosition(QTextCursor::End);
    // Inserting through a cursor on the document changes the text without moving the editor's own
    // cursor. The End key that follows is the keystroke that starts the colouring pause.
    end.insertText("\nimport " + library + "\nprobe");
    // The colouring follows a short pause after a key, long before the copy's own interval ends.
    QTest::keyClick(window->editor, Qt::Key_End);
    // The wait ends 500 ms before the copy's own interval. A copy that holds the new lines by then
    // was written by the parse, not by the timer.
    const bool parsed = QTest::qWaitFor([&] { return QFile::exists(seen); }, RecoveryStore::INTERVAL_MS - 500);
    // Restored before any check, because a failed QVERIFY returns at once and would leave the
    // working folder changed.
    QDir::setCurrent(old_cwd);
    QVERIFY(parsed);
    // The copy is JSON, so the line end between the import and probe appears as a backslash and n.
    // On failure, the text the library saw is printed.
    QVERIFY2(read_file(seen).contains("import " + library.toUtf8() + "\\nprobe"), read_file(seen).constData());
}

// A library that calls os._exit fails its run; the editor and its unsaved text stay.
void TestFiles::library_exit_ends_the_run_not_the_editor() {
    auto window = open_window();
    const QString library = QStringLiteral("quitter_%1").arg(QCoreApplication::applicationPid());
    // The library's execute calls os._exit(0) on the quit node, which would end the whole process
    // if it ran inside the editor.
    write_file(_project.filePath("lib/" + library + ".py"),
               "import os\n"
               "def parse_line(text, line, sm):\n"
               "    return ({'type': 'QUIT'} if text == 'quit' else None), None\n"
               "def execute(node, env, registry, moves, output):\n"
               "    os._exit(0)\n");
    const QString old_cwd = QDir::currentPath();
    // The working folder is switched for the run so that the import finds lib. It is restored
    // before any check, for the same reason as above.
    QDir::setCurrent(_project.path());
    window->editor->set_program_text("/being/\nimport " + library + "\nquit");
    QTextCursor end(window->editor->document());
    end.movePosition(QTextCursor::End);
    // Text appended through a cursor counts as unsaved, which the modified() check at the end
    // relies on.
    end.insertText(QStringLiteral("\nprint(\"after\")"));
    window->run_code();
    const bool ended = QTest::qWaitFor([&] { return !window->runner->running(); }, RUN_TIMEOUT_MS);
    QDir::setCurrent(old_cwd);
    QVERIFY(ended);
    const QStringList lines = window->output->lines();
    QCOMPARE(lines.last(), QStringLiteral("❌ 运行出错"));
    // The exit is reported once as a SystemExit, and the run stops there, so the line after quit
    // never prints.
    QVERIFY(lines.filter(QStringLiteral("SystemExit: os._exit(0) 会关掉整个 VOK")).size() == 1);
    QVERIFY(!lines.contains(QStringLiteral("after")));
    QVERIFY(window->files->modified());
}

void TestFiles::recovery_turned_down_is_gone() {
    // Two copies are left, and the one named newer has the later saved time.
    plant_copy(_data_home.path(), "older", "/somewhere/旧.ovk", "/being/\nprint(1)", "2026-01-02T03:04:05.000Z");
    plant_copy(_data_home.path(), "newer", "/somewhere/新.ovk", "/being/\nprint(2)", "2026-01-03T03:04:05.000Z");
    auto window = open_window();
    RecoveryBar* bar = window->recovery_bar;
    // The newest first; each copy is offered until it is answered.
    QCOMPARE(bar->message(), QStringLiteral("「新.ovk」有上次没保存的修改"));
    // Discarding deletes that copy's file, and the bar moves on to the next copy instead of
    // closing.
    bar->discard_button()->click();
    QVERIFY(!QFile::exists(_data_home.filePath("VOK/recovery/newer.json")));
    QVERIFY(bar->isVisibleTo(window.get()));
    QCOMPARE(bar->message(), QStringLiteral("「旧.ovk」有上次没保存的修改"));
    bar->discard_button()->click();
    QVERIFY(!QFile::exists(_data_home.filePath("VOK/recovery/older.json")));
    QVERIFY(!bar->isVisibleTo(window.get()));
    // Discarding every copy leaves the editor as a fresh window.
    QCOMPARE(window->editor->program_text(), QString::fromUtf8(DEFAULT_CODE));
    QCOMPARE(window->file_label->text(), QStringLiteral("未命名.ovk"));
    // Nothing is offered at the next start.
    auto next = open_window();
    // Both copies are deleted, so a later window offers nothing.
    QVERIFY(!next->recovery_bar->isVisibleTo(next.get()));
}

void TestFiles::recovery_never_replaces_the_requested_file_data() {
    QTest::addColumn<QString>("requested");  // the file named on the command line, or none
    QTest::addColumn<QString>("copy_of");    // the file the recovery copy belongs to, or none
    QTest::addColumn<QString>("offered");    // the name the bar gives
    QTest::addRow("another file") << "asked.ovk" << "other.ovk" << "other.ovk";
    QTest::addRow("the requested file") << "asked.ovk" << "asked.ovk" << "asked.ovk";
    // A copy of untitled text is offered under the untitled name.
    QTest::addRow("unsaved text") << "asked.ovk" << "" << "未命名.ovk";
    QTest::addRow("no file requested") << "" << "other.ovk" << "other.ovk";
    // The file named at start does not exist, so its error box appears and the window keeps the
    // default program.
    QTest::addRow("requested file missing") << "gone.ovk" << "other.ovk" << "other.ovk";
}

void TestFiles::recovery_never_replaces_the_requested_file() {
    QFETCH(QString, requested);
    QFETCH(QString, copy_of);
    QFETCH(QString, offered);
    const QString folder = _project.filePath("offer");
    write_file(folder + "/asked.ovk", "/being/\nprint(\"asked\")");
    write_file(folder + "/other.ovk", "/being/\nprint(\"other\")");
    // An empty copy_of plants a copy with no file, like unsaved untitled text.
    const QString copy_file = copy_of.isEmpty() ? QString() : folder + "/" + copy_of;
    const QString recovered = QStringLiteral("/being/\nprint(\"救回来\")");
    plant_copy(_data_home.path(), "lost", copy_file, recovered);
    // Only asked.ovk opens. A missing or empty request leaves the default program in the editor.
    const bool opens = requested == QStringLiteral("asked.ovk");
    const QString requested_path = requested.isEmpty() ? QString() : folder + "/" + requested;
    const QString shown = opens ? QStringLiteral("/being/\nprint(\"asked\")") : QString::fromUtf8(DEFAULT_CODE);

    std::unique_ptr<VOKEditor> window;
    {
        // A missing file's error box is answered by Enter too, as a child would.
        EnterOnEveryBox enter;
        // Created inside the block, so the poller answers only boxes raised while the window opens
        // and Return is typed. It stops before the bar is checked.
        window = open_window(requested_path);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        window->editor->setFocus();
        window->editor->moveCursor(QTextCursor::End);
        // Enter in the code editor is a line end, never an answer.
        QTest::keyClick(window->editor, Qt::Key_Return);
        // The short wait gives the poller a tick in case the Return had raised a box.
        QTest::qWait(100);
        QCOMPARE(window->current_file, opens ? requested_path : QString());
        // The text starts with what was shown plus a line end, so the Return went into the
        // program.
        QVERIFY2(window->editor->program_text().startsWith(shown + "\n"), qPrintable(window->editor->program_text()));
        // A box appears only when a named file fails to open, and Enter answered it exactly once.
        QCOMPARE(enter.boxes(), opens || requested.isEmpty() ? 0 : 1);
    }
    RecoveryBar* bar = window->recovery_bar;
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->message(), QStringLiteral("「%1」有上次没保存的修改").arg(offered));
    // Neither bar button is default or auto-default, so Enter pressed elsewhere in the window
    // never restores or discards a copy.
    for (QPushButton* button : {bar->restore_button(), bar->discard_button()}) {
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
    }
    QCOMPARE(bar->restore_button()->text(), QStringLiteral("恢复"));
    QCOMPARE(bar->discard_button()->text(), QStringLiteral("不要了"));
    // The copy stays on disk until it is answered.
    QVERIFY(QFile::exists(_data_home.filePath("VOK/recovery/lost.json")));

    // The line end typed above is unsaved: asked about first, and a cancel keeps everything.
    BoxSeen cancelled;
    // Restoring would replace the unsaved line end, so the save question comes first. Cancel keeps
    // the text and the bar.
    press_on_box(cancelled, QStringLiteral("取消"));
    QTest::mouseClick(bar->restore_button(), Qt::LeftButton);
    QCOMPARE(cancelled.title, QStringLiteral("保存修改"));
    QVERIFY(window->editor->program_text().startsWith(shown + "\n"));
    QVERIFY(bar->isVisible());

    BoxSeen discarded;
    // Answering don't-save lets the restore proceed.
    press_on_box(discarded, QStringLiteral("不保存"));
    QTest::mouseClick(bar->restore_button(), Qt::LeftButton);
    QCOMPARE(discarded.title, QStringLiteral("保存修改"));
    QCOMPARE(window->editor->program_text(), recovered);
    QCOMPARE(window->current_file, copy_file);
    // The label shows the copy's name, or the untitled name, with the unsaved mark.
    QCOMPARE(window->file_label->text(), offered + MARK);
    QVERIFY(!bar->isVisible());
    // A restored copy is removed from disk.
    QVERIFY(!QFile::exists(_data_home.filePath("VOK/recovery/lost.json")));
    // The requested file itself is untouched on disk.
    QCOMPARE(read_file(folder + "/asked.ovk"), QByteArray("/being/\nprint(\"asked\")"));
}

void TestFiles::recovery_bar_by_keyboard() {
    const QString asked = _project.filePath("keyboard/asked.ovk");
    write_file(asked, "/being/\nprint(\"asked\")");
    plant_copy(_data_home.path(), "lost", _project.filePath("keyboard/other.ovk"), "/being/\nprint(2)");
    auto window = open_window(asked);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    window->editor->setFocus();
    RecoveryBar* bar = window->recovery_bar;
    // The bar's accessible name reads out its message, so a screen reader hears which file is
    // offered.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(bar);
    QCOMPARE(read->text(QAccessible::Name), QStringLiteral("「other.ovk」有上次没保存的修改"));
    QCOMPARE(QAccessible::queryAccessibleInterface(bar->restore_button())->text(QAccessible::Name),
             QStringLiteral("恢复"));
    QCOMPARE(QAccessible::queryAccessibleInterface(bar->discard_button())->text(QAccessible::Name),
             QStringLiteral("不要了"));
    // Each key goes to whichever widget holds the focus at that moment, as it would from a real
    // keyboard.
    const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };

    // F6 brings the keyboard to the bar, Tab to its buttons; Enter on a button answers nothing.
    press(Qt::Key_F6);
    // F6 moves the focus from the editor to the bar.
    QVERIFY(bar->hasFocus());
    press(Qt::Key_Tab);
    // One Tab reaches the restore button.
    QVERIFY(bar->restore_button()->hasFocus());
    press(Qt::Key_Return);
    // Return on that button answers nothing, so the file and the bar stay as they were.
    QCOMPARE(window->current_file, asked);
    QVERIFY(bar->isVisible());
    // Escape goes back to the program text, which the keys above left alone.
    press(Qt::Key_Escape);
    // Escape leaves the bar and returns the focus to the editor.
    QVERIFY(window->editor->hasFocus());
    QCOMPARE(window->editor->program_text(), QStringLiteral("/being/\nprint(\"asked\")"));

    // The space bar presses the button the keyboard is on.
    press(Qt::Key_F6);
    // The second Tab moves past restore to the discard button.
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    QVERIFY(bar->discard_button()->hasFocus());
    press(Qt::Key_Space);
    // Space presses discard: the copy is deleted, the bar hides, the focus goes back to the editor
    // and the open file stays.
    QVERIFY(!QFile::exists(_data_home.filePath("VOK/recovery/lost.json")));
    QVERIFY(!bar->isVisible());
    QVERIFY(window->editor->hasFocus());
    QCOMPARE(window->current_file, asked);
}

void TestFiles::buttons_leave_the_focus_alone() {
    auto window = open_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    window->editor->setFocus();
    QTRY_VERIFY(window->editor->hasFocus());
    // Buttons are gathered from the toolbar and the project panel alike.
    QList<QPushButton*> buttons = window->_toolbar->findChildren<QPushButton*>();
    buttons += window->_project_frame->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        // No button may take the focus, so a click leaves the keyboard in the editor.
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
    QPushButton* run = nullptr;
    for (QPushButton* button : buttons) {
        // The run button is found by its label.
        if (button->text() == QStringLiteral("▶ 运行")) {
            run = button;
        }
    }
    QVERIFY(run != nullptr);
    QTest::mouseClick(run, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !window->runner->running(); }, RUN_TIMEOUT_MS));
    // After the run, the focus is still in the editor.
    QVERIFY(window->editor->hasFocus());
    // Typing goes on in the program, and the blank bar does not start another run.
    const int lines = window->output->lines().size();
    const qsizetype length = window->editor->program_text().size();
    QTest::keyClick(window->editor, Qt::Key_Space);
    // Space adds exactly one character. Had the run button held the focus, Space would have
    // pressed it instead.
    QCOMPARE(window->editor->program_text().size(), length + 1);
    QTest::qWait(100);
    // After 100 ms the console has gained no rows, so no second run started.
    QCOMPARE(window->output->lines().size(), lines);
}

void TestFiles::second_editor_asked_before_saving_over_the_first_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QByteArray>("on_disk");  // two.ovk afterwards
    QTest::addColumn<QString>("file");        // the second editor's file afterwards

    // Cancel leaves A, the first editor's save, on disk, and the second editor stays on two.ovk.
    QTest::addRow("cancel keeps the first editor's save") << "取消" << false << QByteArray("/being/\nprint(\"A\")")
                                                          << "two.ovk";
    // Overwrite puts B over the first editor's A.
    QTest::addRow("overwrite") << "覆盖" << true << QByteArray("/being/\nprint(\"B\")") << "two.ovk";
    // Save As writes B to mine.ovk and moves the second editor there, while two.ovk keeps A.
    QTest::addRow("save as keeps both") << "另存为" << true << QByteArray("/being/\nprint(\"A\")") << "mine.ovk";
}

void TestFiles::second_editor_asked_before_saving_over_the_first() {
    QFETCH(QString, answer);
    QFETCH(bool, saved);
    QFETCH(QByteArray, on_disk);
    QFETCH(QString, file);
    const QString path = _project.filePath("two.ovk");
    const QString other = _project.filePath("mine.ovk");
    // mine.ovk is removed so each row starts without the file an earlier Save As row wrote.
    QFile::remove(other);
    write_file(path, "/being/");
    auto first = open_window(path);
    // Both editors load the same file before either one saves.
    auto second = open_window(path);
    type(*first, QStringLiteral("\nprint(\"A\")"));
    // The first editor's save changes the file after the second editor loaded it, so the second
    // editor's save must ask.
    QVERIFY(first->files->save_file());
    type(*second, QStringLiteral("\nprint(\"B\")"));

    ChangedBox box;
    // Armed before the save, with mine.ovk as the name for the Save As row.
    answer_changed_box(box, answer, other);
    // The save reports false on cancel and true on overwrite or Save As.
    QCOMPARE(second->files->save_file(), saved);
    QCOMPARE(box.text, QStringLiteral("「two.ovk」已被别的程序改过：覆盖 / 另存为 / 取消"));
    box.buttons.sort();
    QCOMPARE(box.buttons, (QStringList{"取消", "另存为", "覆盖"}));
    // Enter must not throw away either editor's work.
    QCOMPARE(box.default_button, QStringLiteral("取消"));
    QCOMPARE(read_file(path), on_disk);
    // After Save As, the second editor's file is mine.ovk; otherwise it is still two.ovk.
    QCOMPARE(QFileInfo(second->current_file).fileName(), file);
    if (answer == QStringLiteral("另存为")) {
        QCOMPARE(read_file(other), QByteArray("/being/\nprint(\"B\")"));
    }
    // The first editor is asked in turn only when its file was overwritten.
    type(*first, QStringLiteral("#"));
    // Only an overwrite leaves two.ovk different from what the first editor last saved.
    const bool overwritten = answer == QStringLiteral("覆盖");
    box = ChangedBox();
    if (overwritten) {
        answer_changed_box(box, QStringLiteral("取消"));
    }
    // Unless its file was overwritten, the first editor saves without a box, and box.text stays
    // empty from the reset above.
    QCOMPARE(first->files->save_file(), !overwritten);
    QCOMPARE(box.text, overwritten ? QStringLiteral("「two.ovk」已被别的程序改过：覆盖 / 另存为 / 取消") : QString());
}

void TestFiles::unchanged_open_file_follows_the_disk() {
    const QString path = _project.filePath("follow.ovk");
    write_file(path, "/being/\nprint(1)");
    auto window = open_window(path);
    const QString note = QStringLiteral("🔄 「follow.ovk」已被别的程序改过，已重新载入");

    // Written in place, then replaced by a rename, as careful programs save.
    write_file(path, "/being/\nprint(2)");
    // A plain write in place is picked up and loaded within 5 s, and the console notes it.
    QTRY_COMPARE_WITH_TIMEOUT(window->editor->program_text(), QStringLiteral("/being/\nprint(2)"), 5000);
    QCOMPARE(window->output->lines().back(), note);
    QCOMPARE(window->file_label->text(), QStringLiteral("follow.ovk"));
    // atomic_write returns an empty string on success. Its rename-based replace is followed too,
    // and the note appears a second time.
    QCOMPARE(atomic_write(path, "/being/\nprint(3)"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(window->editor->program_text(), QStringLiteral("/being/\nprint(3)"), 5000);
    QCOMPARE(window->output->lines().filter(note).size(), 2);

    // The editor's own save is no change by another program.
    type(*window, QStringLiteral("\n# mine"));
    QVERIFY(window->files->save_file());
    // Half a second gives any file watch time to react. The note count stays at 2, because the
    // editor's own save is not reported.
    QTest::qWait(500);
    QCOMPARE(window->output->lines().filter(note).size(), 2);

    // Unsaved text is never replaced: the user hears of the change once.
    type(*window, QStringLiteral("\n# more"));
    // The text now holds unsaved typing, which a change on disk must never replace.
    const QString typed = window->editor->program_text();
    write_file(path, "/being/\nprint(4)");
    QTRY_COMPARE_WITH_TIMEOUT(window->output->lines().back(),
                              QStringLiteral("⚠️ 「follow.ovk」已被别的程序改过；保存时会先问你"), 5000);
    // Checking again by hand does not repeat the warning.
    window->files->_reload_if_changed();
    QCOMPARE(window->output->lines().filter(QStringLiteral("保存时会先问你")).size(), 1);
    // The typing is still there; only the warning was given.
    QCOMPARE(window->editor->program_text(), typed);
}

void TestFiles::writes_past_a_file_size_limit_fail_softly() {
    const QString path = _project.filePath("limit.ovk");
    write_file(path, "/being/\nprint(\"old\")");
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // As `ulimit -f 20` starts it: 20 KiB per file, and the signal at its default.
    child.setChildProcessModifier([] {
        // Runs in the child before it starts. With SIGXFSZ at its default, a write past the limit
        // would end the child by signal.
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        // 20 KiB: only the soft limit is lowered.
        limit.rlim_cur = 20 * 1024;
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    child.start(QStringLiteral(RECOVERY_CHILD), {path});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForFinished(60000));
    // A normal exit with code 0 means no write killed the child.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // The child reports that the save failed, the title of the box it showed, one note about the
    // recovery copy, and that it was still alive at the end.
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()),
             QStringLiteral("saved=0\nbox=无法保存文件\ncopy notes=1\nalive\n"));
    // The failed save left the file as it was.
    QCOMPARE(read_file(path), QByteArray("/being/\nprint(\"old\")"));
}

void TestFiles::recovery_copies_private_data() {
    QTest::addColumn<bool>("open_folder_left");  // an older editor made the folder 0755
    QTest::addRow("new folder") << false;
    QTest::addRow("open folder tightened") << true;
}

void TestFiles::recovery_copies_private() {
    QFETCH(bool, open_folder_left);
    // Modes as an ordinary login gives them, so nothing private comes from the mask.
    const mode_t old_mask = ::umask(022);
    // Each row uses its own data folder, and XDG_DATA_HOME is pointed at it until the end of the
    // test.
    QTemporaryDir data_home;
    qputenv("XDG_DATA_HOME", data_home.path().toUtf8());
    const QString recovery_folder = data_home.filePath("VOK/recovery");
    // An existing recovery folder with open modes, to check that the editor tightens it.
    if (open_folder_left) {
        QVERIFY(QDir().mkpath(recovery_folder));
        QVERIFY(::chmod(QFile::encodeName(recovery_folder).constData(), 0755) == 0);
    }
    {
        auto window = open_window();
        type(*window, QStringLiteral("\nprint(\"秘密\")"));
        window->files->recovery().write_now();
        const QString copy = window->files->recovery().copy_path();
        QVERIFY(QFile::exists(copy));
        // Under a 022 mask, new folders would be 0755 and new files 0644, so 0700 and 0600 here
        // must come from the editor itself.
        QCOMPARE(mode_of(recovery_folder), 0700);
        QCOMPARE(mode_of(copy), 0600);
        // chopped(5) removes ".json", so the lock file sits beside the copy with the same base
        // name.
        QCOMPARE(mode_of(copy.chopped(5) + ".lock"), 0600);
        if (!open_folder_left) {
            // The VOK folder is checked only when the editor created it in this row.
            QCOMPARE(mode_of(data_home.filePath("VOK")), 0700);
        }
        // The unsaved state is cleared before the window is destroyed at the end of the block.
        window->files->mark_clean();
    }
    ::umask(old_mask);
    // The data folder goes back to the fixture's one that initTestCase set, for the tests that
    // follow.
    qputenv("XDG_DATA_HOME", _data_home.path().toUtf8());
}

QTEST_MAIN(TestFiles)
#include "tst_files.moc"
