// The project pane on its own: rows of the tree, the context menu and its commands
// (rename, delete to the trash, pin and unpin) and the pinned-files list they keep.

#include <QAccessible>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "files/ProjectPanel.h"
#include "dialog_helpers.h"
#include "file_helpers.h"

namespace {

// The tree's rows as text, two blanks of indent per level.
QString rows(QTreeWidget* tree) {
    // Walks the tree from its invisible root, writing each row as depth*2 blanks, its text and a
    // line break; "c.ovk" inside "games" comes out as "  📄 c.ovk\n", and an empty tree gives an
    // empty string.
    QString text;
    // Held in a std::function so the lambda can call itself through the captured reference.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        for (int i = 0; i < item->childCount(); ++i) {
            text += QString(depth * 2, QLatin1Char(' ')) + item->child(i)->text(0) + QLatin1Char('\n');
            walk(item->child(i), depth + 1);
        }
    };
    walk(tree->invisibleRootItem(), 0);
    return text;
}

// MatchRecursive also searches rows inside collapsed folders; the icon is part of the text, so "📄
// a.ovk" and "📌 a.ovk" are different rows, and the first match or nullptr is returned.
QTreeWidgetItem* row_named(QTreeWidget* tree, const QString& text) {
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

// The tree is filled once the scan thread is done.
bool settle(const ProjectPanel& panel) {
    // Polls for up to 10 s and returns false on timeout; callers that ignore the result go on to
    // read whatever tree is shown at that point.
    return QTest::qWaitFor([&] { return !panel.scanning(); }, 10000);
}

// The texts of the menu's actions, in menu order.
QStringList menu_texts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts << action->text();
    }
    return texts;
}

// A panel over a project of three files, with its own application folder.
struct Project {
    // The panel's own folder, holding the pin list .vok_pinned.txt that list() reads back.
    QTemporaryDir app;
    // The project folder, with a.ovk, b.ovk and games/c.ovk at its start.
    QTemporaryDir root;
    std::unique_ptr<ProjectPanel> panel;
    // Created after the first refresh, so notes from setup are not counted and tests can expect a
    // count of zero after a command that should stay silent.
    std::unique_ptr<QSignalSpy> notes;

    // The pin list is written only when one is given, and before the panel is built and refreshed,
    // so the first tree already shows those pins.
    explicit Project(const QByteArray& pinned_list = QByteArray()) {
        write_file(root.filePath("a.ovk"), "/being/\nprint(\"a\")");
        write_file(root.filePath("b.ovk"), "/being/\nprint(\"b\")");
        write_file(root.filePath("games/c.ovk"), "/being/");
        if (!pinned_list.isEmpty()) {
            write_file(app.filePath(".vok_pinned.txt"), pinned_list);
        }
        panel = std::make_unique<ProjectPanel>(nullptr, app.path());
        panel->set_project_root(root.path());
        // Refreshed and settled here, so each test starts from a filled tree.
        panel->_refresh_project();
        settle(*panel);
        notes = std::make_unique<QSignalSpy>(panel.get(), &ProjectPanel::note);
    }
    // The rows once the latest refresh is in.
    QString shown() const {
        // Waits for any scan still running, so the rows reflect the latest refresh, for example
        // after a rename or a pin.
        settle(*panel);
        return rows(panel->tree());
    }
    QTreeWidget* tree() const { return panel->tree(); }
    QString list() const { return QString::fromUtf8(read_file(app.filePath(".vok_pinned.txt"))); }
    // The first argument of the most recent note signal, or an empty string when no note has come.
    QString last_note() const { return notes->isEmpty() ? QString() : notes->back().at(0).toString(); }
    // Opens the context menu on a row, as a right click does.
    QMenu* menu_on(const QString& row) {
        settle(*panel);
        // Building the menu also makes the row current, and the command methods called afterwards
        // (_rename_to, _delete_file, _pin_file, _unpin_file) act on that row; folder rows and the
        // placeholder row give no menu.
        return panel->_build_context_menu(row_named(tree(), row));
    }
};

}  // namespace

// Each test builds its own Project, so files and pins never carry over between tests; only the
// data home is shared.
class TestProjectPanel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void tree_rows();
    void no_project_folder();
    void context_menu();
    void rename_data();
    void rename();
    void rename_through_the_dialog();
    void rename_onto_existing_name_refused();
    void rename_keeps_the_pin();
    void delete_to_trash();
    void delete_answered_no();
    void pin_and_unpin();
    void double_click_opens_files_only();
    void accessible_rows_have_names();
    void choose_project_folder();
    void rename_refuses_a_path();
    void refresh_does_not_hold_the_window();
    void overtaken_scan_dropped();
    void cut_scan_noted();
    void rename_refuses_control_characters_data();
    void rename_refuses_control_characters();

private:
    QTemporaryDir _data_home;
};

// Runs once before all the tests, so every panel built in this class sees the same data home.
void TestProjectPanel::initTestCase() {
    // The trash and any user data stay in a folder of this test.
    qputenv("XDG_DATA_HOME", _data_home.path().toUtf8());
}

void TestProjectPanel::tree_rows() {
    // Blanks around an entry and empty lines in the pin list are ignored, so b.ovk is still
    // pinned; folders come first, then pinned files, then the rest.
    Project project(" b.ovk \n\n");
    QCOMPARE(project.shown(), QStringLiteral("📁 games\n  📄 c.ovk\n📌 b.ovk\n📄 a.ovk\n"));
    // Folders are shown collapsed; file rows carry their path, folder rows none.
    QVERIFY(!row_named(project.tree(), "📁 games")->isExpanded());
    // row_path gives the full path of a file row and an empty string for a folder row.
    QCOMPARE(ProjectPanel::row_path(row_named(project.tree(), "📄 a.ovk")), project.root.filePath("a.ovk"));
    QCOMPARE(ProjectPanel::row_path(row_named(project.tree(), "📁 games")), QString());
    // An opened folder stays open when the tree is rebuilt.
    row_named(project.tree(), "📁 games")->setExpanded(true);
    // The rebuild runs on the scan thread, hence the settle before checking that the folder is
    // still expanded.
    project.panel->_refresh_project();
    QVERIFY(settle(*project.panel));
    QVERIFY(row_named(project.tree(), "📁 games")->isExpanded());
}

void TestProjectPanel::no_project_folder() {
    Project project;
    // The root points at a folder that does not exist, so the tree shows one placeholder row,
    // which has no menu.
    project.panel->set_project_root(project.root.filePath("gone"));
    project.panel->_refresh_project();
    QCOMPARE(project.shown(), QStringLiteral("(未选择项目文件夹)\n"));
    QCOMPARE(project.menu_on("(未选择项目文件夹)"), nullptr);
}

void TestProjectPanel::context_menu() {
    Project project("b.ovk\n");
    QCOMPARE(project.menu_on("📁 games"), nullptr);  // folders have no menu

    QMenu* menu = project.menu_on("📄 a.ovk");
    QVERIFY(menu != nullptr);
    // An unpinned file offers to pin, while a pinned one offers to unpin, as the second menu
    // shows.
    QCOMPARE(menu_texts(menu), (QStringList{"✏️ 重命名", "🗑️ 删除", "📌 置顶"}));
    QVERIFY(!menu->isTearOffEnabled());
    QCOMPARE(project.tree()->currentItem()->text(0), QStringLiteral("📄 a.ovk"));
    menu->show();
    const QImage face = menu->grab().toImage();
    // One pixel at the top middle of the grabbed menu gives its background colour.
    QCOMPARE(face.pixelColor(face.width() / 2, 2), QColor("#252526"));
    menu->setActiveAction(menu->actions().at(0));
    const QRect highlighted = menu->actionGeometry(menu->actions().at(0));
    // With the first action active, a pixel near the right end of its rectangle, vertically
    // centred, gives the highlight colour.
    QCOMPARE(menu->grab().toImage().pixelColor(highlighted.right() - 3, highlighted.center().y()), QColor("#094771"));
    menu->close();

    QMenu* pinned = project.menu_on("📌 b.ovk");
    QCOMPARE(menu_texts(pinned), (QStringList{"✏️ 重命名", "🗑️ 删除", "📌 取消置顶"}));
}

void TestProjectPanel::rename_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("new_name");  // empty: nothing renamed

    // ".ovk" is added when the answer lacks it and kept in any letter case, and blanks around the
    // answer are dropped.
    QTest::addRow("extension added") << "hello" << "hello.ovk";
    QTest::addRow("capital extension kept") << "HELLO.OVK" << "HELLO.OVK";
    QTest::addRow("blanks trimmed") << "  sky  " << "sky.ovk";
    QTest::addRow("chinese name") << "跳一跳" << "跳一跳.ovk";
    // Renaming to the same name or giving an empty answer does nothing: no file move, no signal
    // and no note.
    QTest::addRow("same name") << "a.ovk" << "";
    QTest::addRow("empty answer") << "" << "";
}

void TestProjectPanel::rename() {
    QFETCH(QString, answer);
    QFETCH(QString, new_name);
    Project project;
    QSignalSpy renamed(project.panel.get(), &ProjectPanel::file_renamed);
    project.menu_on("📄 a.ovk");
    // Passes the answer straight in, without the dialog, for the row that menu_on made current.
    project.panel->_rename_to(answer);
    if (new_name.isEmpty()) {
        QVERIFY(QFile::exists(project.root.filePath("a.ovk")));
        QCOMPARE(renamed.count(), 0);
        QCOMPARE(project.notes->count(), 0);
        return;
    }
    QVERIFY(!QFile::exists(project.root.filePath("a.ovk")));
    QCOMPARE(read_file(project.root.filePath(new_name)), QByteArray("/being/\nprint(\"a\")"));
    QCOMPARE(renamed.count(), 1);
    // The signal carries the old and the new full paths, in that order.
    QCOMPARE(renamed.front(), (QVariantList{project.root.filePath("a.ovk"), project.root.filePath(new_name)}));
    // The new row appears only after the rescan that the rename starts.
    QVERIFY(settle(*project.panel));
    QVERIFY(row_named(project.tree(), QStringLiteral("📄 ") + new_name) != nullptr);
    QCOMPARE(project.last_note(), QStringLiteral("✏️ 已重命名: a.ovk → %1").arg(new_name));
}

void TestProjectPanel::rename_through_the_dialog() {
    Project project;
    project.menu_on("📄 a.ovk");
    QString title;
    QString label;
    QString filled_in;
    // Handles the dialog that _rename_file opens: it records what was shown, then answers "b2",
    // which becomes b2.ovk.
    when_modal([&](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        QVERIFY(input != nullptr);
        title = input->windowTitle();
        label = input->labelText();
        filled_in = input->textValue();
        input->setTextValue(QStringLiteral("b2"));
        input->accept();
    });
    project.panel->_rename_file();
    QCOMPARE(title, QStringLiteral("重命名"));
    QCOMPARE(label, QStringLiteral("请输入新文件名（a.ovk）"));
    QCOMPARE(filled_in, QStringLiteral("a.ovk"));
    QVERIFY(QFile::exists(project.root.filePath("b2.ovk")));
}

void TestProjectPanel::rename_onto_existing_name_refused() {
    // a.ovk is pinned and "b" becomes b.ovk, which already exists, so the rename is refused with a
    // box and the pin stays where it was.
    Project project("a.ovk\n");
    QSignalSpy renamed(project.panel.get(), &ProjectPanel::file_renamed);
    project.menu_on("📌 a.ovk");
    BoxSeen box;
    press_on_box(box, QStringLiteral("确定"));
    project.panel->_rename_to(QStringLiteral("b"));
    QCOMPARE(box.title, QStringLiteral("重命名失败"));
    QCOMPARE(box.text, QStringLiteral("已存在同名文件: b.ovk"));
    // Nothing changed: both files, the pin, the tree.
    QCOMPARE(read_file(project.root.filePath("a.ovk")), QByteArray("/being/\nprint(\"a\")"));
    QCOMPARE(read_file(project.root.filePath("b.ovk")), QByteArray("/being/\nprint(\"b\")"));
    QCOMPARE(project.list(), QStringLiteral("a.ovk\n"));
    QCOMPARE(project.shown(), QStringLiteral("📁 games\n  📄 c.ovk\n📌 a.ovk\n📄 b.ovk\n"));
    QCOMPARE(renamed.count(), 0);
}

void TestProjectPanel::rename_keeps_the_pin() {
    // The pin for a file in a folder is stored with its folder path; after the rename the entry
    // reads games/z.ovk and moves to the end of the list.
    Project project("games/c.ovk\nb.ovk\n");
    row_named(project.tree(), "📁 games")->setExpanded(true);
    project.menu_on("📌 c.ovk");
    project.panel->_rename_to(QStringLiteral("z"));
    QCOMPARE(project.list(), QStringLiteral("b.ovk\ngames/z.ovk\n"));
    QCOMPARE(project.shown(), QStringLiteral("📁 games\n  📌 z.ovk\n📌 b.ovk\n📄 a.ovk\n"));
}

void TestProjectPanel::delete_to_trash() {
    // Both files are pinned; deleting a.ovk removes only its entry from the list.
    Project project("a.ovk\nb.ovk\n");
    QSignalSpy deleted(project.panel.get(), &ProjectPanel::file_deleted);
    project.menu_on("📌 a.ovk");
    BoxSeen box;
    press_on_box(box, QStringLiteral("是"));
    project.panel->_delete_file();
    QCOMPARE(box.title, QStringLiteral("删除确认"));
    QCOMPARE(box.text, QStringLiteral("确定要删除「a.ovk」吗？\n\n文件会送入回收站，可恢复。"));
    QVERIFY(!QFile::exists(project.root.filePath("a.ovk")));
    // In the trash, whole, and its pin gone.
    QCOMPARE(read_file(_data_home.filePath("Trash/files/a.ovk")), QByteArray("/being/\nprint(\"a\")"));
    QCOMPARE(project.list(), QStringLiteral("b.ovk\n"));
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(project.shown(), QStringLiteral("📁 games\n  📄 c.ovk\n📌 b.ovk\n"));
    QCOMPARE(project.last_note(), QStringLiteral("🗑️ 已删除: a.ovk"));
    // Clears the trashed copy, so a later run does not find a file of the same name already in the
    // trash.
    QFile::remove(_data_home.filePath("Trash/files/a.ovk"));
}

void TestProjectPanel::delete_answered_no() {
    Project project;
    project.menu_on("📄 b.ovk");
    BoxSeen box;
    press_on_box(box, QStringLiteral("否"));
    project.panel->_delete_file();
    // The box offers "是" then "否"; with the answer "否" the file stays and no note is sent.
    QCOMPARE(box.buttons, (QStringList{"是", "否"}));
    QVERIFY(QFile::exists(project.root.filePath("b.ovk")));
    QCOMPARE(project.notes->count(), 0);
}

void TestProjectPanel::pin_and_unpin() {
    Project project;
    project.menu_on("📄 b.ovk");
    // Pinning writes the list at once and moves the row up among the pinned files, above a.ovk.
    project.panel->_pin_file();
    QCOMPARE(project.list(), QStringLiteral("b.ovk\n"));
    QCOMPARE(project.shown(), QStringLiteral("📁 games\n  📄 c.ovk\n📌 b.ovk\n📄 a.ovk\n"));
    QCOMPARE(project.last_note(), QStringLiteral("📌 已置顶: b.ovk"));

    // The pin lasts: a new pane over the same application folder reads it back.
    ProjectPanel again(nullptr, project.app.path());
    again.set_project_root(project.root.path());
    again._refresh_project();
    QVERIFY(settle(again));
    QVERIFY(row_named(again.tree(), "📌 b.ovk") != nullptr);

    project.menu_on("📌 b.ovk");
    project.panel->_unpin_file();
    // Unpinning empties the list, and b.ovk falls back to its name order after a.ovk.
    QCOMPARE(project.list(), QString());
    QCOMPARE(project.shown(), QStringLiteral("📁 games\n  📄 c.ovk\n📄 a.ovk\n📄 b.ovk\n"));
    QCOMPARE(project.last_note(), QStringLiteral("📌 已取消置顶: b.ovk"));
}

void TestProjectPanel::double_click_opens_files_only() {
    Project project;
    QSignalSpy opened(project.panel.get(), &ProjectPanel::open_requested);
    // A folder row and a null row emit nothing; only a file row asks to be opened, with its full
    // path.
    project.panel->_on_project_dblclick(row_named(project.tree(), "📁 games"));
    project.panel->_on_project_dblclick(nullptr);
    QCOMPARE(opened.count(), 0);
    project.panel->_on_project_dblclick(row_named(project.tree(), "📄 a.ovk"));
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.front().at(0).toString(), project.root.filePath("a.ovk"));
}

void TestProjectPanel::accessible_rows_have_names() {
    Project project;
    project.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(project.panel.get()));
    // What a screen reader meets in the tree: every row by its text, and nothing
    // nameless, the hidden header included.
    QStringList names;
    // Depth is capped at 10 and null nodes are skipped; each node is recorded as "role:name", so a
    // nameless node ends in ':' and fails the check, which prints the whole list.
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
        if (node == nullptr || depth > 10) {
            return;
        }
        names << QStringLiteral("%1:%2").arg(node->role()).arg(node->text(QAccessible::Name));
        for (int i = 0; i < node->childCount(); ++i) {
            walk(node->child(i), depth + 1);
        }
    };
    walk(QAccessible::queryAccessibleInterface(project.tree()), 0);
    for (const QString& name : names) {
        QVERIFY2(!name.endsWith(QLatin1Char(':')), qPrintable(names.join(QLatin1Char('|'))));
    }
    // The role is formatted as its number, in the same way as the recorded entries.
    QVERIFY(names.contains(QStringLiteral("%1:📄 a.ovk").arg(QAccessible::TreeItem)));
}

void TestProjectPanel::choose_project_folder() {
    Project project;
    QString title;
    // Handles the chooser that _choose_project_dir opens: it records the title, then accepts with
    // the games folder, which becomes the new root, leaving only c.ovk in the tree.
    when_modal([&](QWidget* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        QVERIFY(chooser != nullptr);
        title = chooser->windowTitle();
        // A folder chooser hands back the folder it shows.
        const QString games = project.root.filePath("games");
        accept_choice(chooser, [chooser, games] { chooser->setDirectory(games); });
    });
    project.panel->_choose_project_dir();
    QCOMPARE(title, QStringLiteral("选择项目文件夹"));
    QCOMPARE(project.panel->project_root(), project.root.filePath("games"));
    QCOMPARE(project.shown(), QStringLiteral("📄 c.ovk\n"));

    // Closing the chooser keeps the project.
    when_modal([](QWidget* dialog) { dialog->close(); });
    project.panel->_choose_project_dir();
    QCOMPARE(project.shown(), QStringLiteral("📄 c.ovk\n"));
}

void TestProjectPanel::rename_refuses_a_path() {
    Project project;
    project.menu_on("📄 a.ovk");
    BoxSeen box;
    press_on_box(box, QStringLiteral("确定"));
    // An answer holding a folder separator is refused with the failure box, so the file cannot be
    // moved into another folder.
    project.panel->_rename_to(QStringLiteral("games/a"));
    QCOMPARE(box.title, QStringLiteral("重命名失败"));
    // The file stays in its folder under its name.
    QVERIFY(QFile::exists(project.root.filePath("a.ovk")));
    QVERIFY(!QFile::exists(project.root.filePath("games/a.ovk")));
}

void TestProjectPanel::refresh_does_not_hold_the_window() {
    Project project;
    // A link to the filesystem root makes any scan that followed it huge; it shows as a folder row
    // with no children, and the scan ends without a note.
    QVERIFY(QFile::link(QStringLiteral("/"), project.root.filePath("everything")));
    write_file(project.root.filePath("new.ovk"), "/being/");
    QSignalSpy refreshed(project.panel.get(), &ProjectPanel::tree_refreshed);
    project.panel->_refresh_project();
    // Back at once, the old rows still shown; the new ones follow from the scan thread.
    QVERIFY(project.panel->scanning());
    QCOMPARE(rows(project.tree()), QStringLiteral("📁 games\n  📄 c.ovk\n📄 a.ovk\n📄 b.ovk\n"));
    // Waits up to 10 s for the scan thread's rows to arrive.
    QVERIFY(refreshed.wait(10000));
    QCOMPARE(rows(project.tree()),
             QStringLiteral("📁 everything\n📁 games\n  📄 c.ovk\n📄 a.ovk\n📄 b.ovk\n📄 new.ovk\n"));
    QCOMPARE(row_named(project.tree(), "📁 everything")->childCount(), 0);
    QCOMPARE(project.notes->count(), 0);
}

void TestProjectPanel::overtaken_scan_dropped() {
    Project project;
    QTemporaryDir other;
    write_file(other.filePath("other.ovk"), "/being/");
    QSignalSpy refreshed(project.panel.get(), &ProjectPanel::tree_refreshed);
    // Two refreshes back to back over different roots: only the second one lands, so
    // tree_refreshed fires once, and the 300 ms wait gives the first scan time to finish anyway.
    project.panel->_refresh_project();
    project.panel->set_project_root(other.path());
    project.panel->_refresh_project();
    QCOMPARE(project.shown(), QStringLiteral("📄 other.ovk\n"));
    // The first scan's rows never show, however late they come.
    QTest::qWait(300);
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(rows(project.tree()), QStringLiteral("📄 other.ovk\n"));
}

void TestProjectPanel::cut_scan_noted() {
    Project project;
    // The project's folder holds a.ovk, b.ovk and games; c.ovk in games is one too many.
    project.panel->set_scan_limits(ScanLimits{3, 32});
    project.panel->_refresh_project();
    QCOMPARE(project.shown(), QStringLiteral("📁 games\n📄 a.ovk\n📄 b.ovk\n"));
    QCOMPARE(project.last_note(), QStringLiteral("⚠️ 项目文件夹里的东西太多，只列出了一部分（最多 3 项、32 层）"));
}

void TestProjectPanel::rename_refuses_control_characters_data() {
    QTest::addColumn<QString>("answer");
    // A tab, U+0001, a line break and DEL are each refused with the same box text.
    QTest::addRow("pasted tab") << QStringLiteral("a\tb");
    QTest::addRow("U+0001") << QStringLiteral("a\u0001b");
    QTest::addRow("line end inside") << QStringLiteral("a\nb");
    QTest::addRow("delete") << QStringLiteral("a\u007f");
}

void TestProjectPanel::rename_refuses_control_characters() {
    QFETCH(QString, answer);
    Project project;
    QSignalSpy renamed(project.panel.get(), &ProjectPanel::file_renamed);
    project.menu_on("📄 a.ovk");
    BoxSeen box;
    press_on_box(box, QStringLiteral("确定"));
    project.panel->_rename_to(answer);
    QCOMPARE(box.title, QStringLiteral("重命名失败"));
    QCOMPARE(box.text, QStringLiteral("文件名不能包含制表符、换行等控制字符"));
    QCOMPARE(renamed.count(), 0);
    QVERIFY(QFile::exists(project.root.filePath("a.ovk")));
    // Only the original two files remain at the top of the project, so no file was created under a
    // partly cleaned name.
    QCOMPARE(QDir(project.root.path()).entryList(QDir::Files), (QStringList{"a.ovk", "b.ovk"}));
}

QTEST_MAIN(TestProjectPanel)
#include "tst_project_panel.moc"
