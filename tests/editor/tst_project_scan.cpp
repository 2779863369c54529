// The project tree's contents without widgets: which entries a folder shows and in
// which order, the pinned-files list and the text of program files.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

#include "files/PinnedFiles.h"
#include "files/ovk_file.h"
#include "files/project_scan.h"

namespace {

// Creates any missing parent folders first, so nested paths such as "a/b/c/d/deep.ovk" can be
// written in one call. A failed open is recorded as a test failure and returns from this helper
// only, so the caller's loop goes on.
void touch(const QString& path, const QByteArray& bytes = QByteArray()) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The tree as text: one row per line, two blanks of indent per level.
QString outline(const std::vector<ProjectEntry>& rows, int depth = 0) {
    QString text;
    for (const ProjectEntry& row : rows) {
        // Depth-first: each row is followed at once by its children, one level deeper. For
        // example, a folder "sub" holding "aa.ovk" yields "📁 sub\n  📄 aa.ovk\n".
        text += QString(depth * 2, QLatin1Char(' ')) + entry_text(row) + QLatin1Char('\n');
        text += outline(row.children, depth + 1);
    }
    return text;
}

}  // namespace

// Each slot with a matching "_data" slot is data-driven: QtTest runs it once per row added there,
// fetching that row's columns by name.
class TestProjectScan : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void shown_entries_data();
    void shown_entries();
    void pinned_first_at_every_level();
    void symlink_loop_scanned_once();
    void links_out_of_the_project_not_followed();
    void scan_bounds_data();
    void scan_bounds();
    void cancelled_scan_stops();
    void pinned_list_reading_data();
    void pinned_list_reading();
    void pinned_list_writing();
    void pinned_list_round_trip();
    void pinned_list_place_data();
    void pinned_list_place();
    void program_text_reading_data();
    void program_text_reading();
    void program_text_written_without_mark();

private:
    // Lives for the whole test object, so the data folder stays the same across tests and across
    // the rows of pinned_list_place.
    QTemporaryDir _data_home;
};

// QtTest calls this before any test slot, so every PinnedFiles built later already sees the
// redirected data folder.
void TestProjectScan::initTestCase() {
    // Never the real user's data folder.
    qputenv("XDG_DATA_HOME", _data_home.path().toUtf8());
}

void TestProjectScan::shown_entries_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("tree");

    // "Build" and "DIST" are still listed while "build" and "dist" are hidden, so matching on
    // these folder names is case-sensitive.
    QTest::addRow("hidden folders") << QStringList{"build/a.ovk", "dist/b.ovk", "Build/c.ovk", ".git/d.ovk",
                                                   "__pycache__/e.ovk", "打包输出/f.ovk", "DIST/g.ovk"}
                                    << "📁 Build\n  📄 c.ovk\n📁 DIST\n  📄 g.ovk\n";
    // The suffix is matched case-insensitively and must end the name, so "b.ovk.txt" is dropped. A
    // leading dot does not hide a file.
    QTest::addRow("program files only") << QStringList{"A.OVK", "b.ovk.txt", "c.txt", "d.Ovk", ".e.ovk"}
                                        << "📄 .e.ovk\n📄 A.OVK\n📄 d.Ovk\n";
    // Folders come before files, and each group is sorted without regard to case: "apple" precedes
    // "Zoo", and "A.ovk" precedes "b.ovk".
    QTest::addRow("case-insensitive order, folders first")
        << QStringList{"b.ovk", "A.ovk", "c.ovk", "Zoo/x.ovk", "apple/y.ovk"}
        << "📁 apple\n  📄 y.ovk\n📁 Zoo\n  📄 x.ovk\n📄 A.ovk\n📄 b.ovk\n📄 c.ovk\n";
    // A folder with no program files still gets its row, with no children under it.
    QTest::addRow("empty folder keeps its row") << QStringList{"empty/readme.txt", "main.ovk"}
                                                << "📁 empty\n📄 main.ovk\n";
}

void TestProjectScan::shown_entries() {
    QFETCH(QStringList, files);
    QFETCH(QString, tree);
    QTemporaryDir root;
    for (const QString& file : files) {
        touch(root.filePath(file));
    }
    QCOMPARE(outline(_scan_dir(root.path(), root.path(), {}).rows), tree);
}

void TestProjectScan::pinned_first_at_every_level() {
    QTemporaryDir root;
    for (const char* file : {"alpha.ovk", "beta.ovk", "zeta.ovk", "sub/aa.ovk", "sub/zz.ovk"}) {
        touch(root.filePath(QString::fromUtf8(file)));
    }
    // Pinned entries are paths relative to the root. "gone.ovk" has no file, so it adds no row.
    const QSet<QString> pinned{"zeta.ovk", "sub/zz.ovk", "gone.ovk"};
    // Within each level, folders come first, then pinned files, then the rest, so "zz.ovk"
    // precedes "aa.ovk" inside "sub".
    QCOMPARE(outline(_scan_dir(root.path(), root.path(), pinned).rows),
             QStringLiteral("📁 sub\n  📌 zz.ovk\n  📄 aa.ovk\n📌 zeta.ovk\n📄 alpha.ovk\n📄 beta.ovk\n"));
    // Rows carry their full paths.
    const std::vector<ProjectEntry> rows = _scan_dir(root.path(), root.path(), pinned).rows;
    // Row 0 is the folder "sub", so row 1 is the pinned "zeta.ovk".
    QCOMPARE(rows[1].path, root.filePath("zeta.ovk"));
}

void TestProjectScan::symlink_loop_scanned_once() {
    QTemporaryDir root;
    touch(root.filePath("a/b/deep.ovk"));
    // a/b/up leads back to a: without a guard the scan would go on for ever.
    QVERIFY(QFile::link(root.filePath("a"), root.filePath("a/b/up")));
    QVERIFY(QFile::link(root.path(), root.filePath("self")));
    // Both links appear as folders but are not expanded, and the scan returns rather than looping.
    QCOMPARE(outline(_scan_dir(root.path(), root.path(), {}).rows),
             QStringLiteral("📁 a\n  📁 b\n    📁 up\n    📄 deep.ovk\n📁 self\n"));
}

void TestProjectScan::links_out_of_the_project_not_followed() {
    QTemporaryDir outside;
    touch(outside.filePath("theirs.ovk"));
    QTemporaryDir root;
    touch(root.filePath("a/mine.ovk"));
    // Followed, the link to / alone would read the whole file system at every refresh.
    QVERIFY(QFile::link(QStringLiteral("/"), root.filePath("everything")));
    QVERIFY(QFile::link(outside.path(), root.filePath("elsewhere")));
    // ".." resolves to the root, which lies inside the project; it is listed but not expanded.
    QVERIFY(QFile::link(QStringLiteral(".."), root.filePath("a/parent")));
    // A link that stays inside is listed as a folder of the project.
    QVERIFY(QFile::link(root.filePath("a"), root.filePath("same")));
    const ProjectScan scan = _scan_dir(root.path(), root.path(), {});
    QCOMPARE(outline(scan.rows), QStringLiteral("📁 a\n  📁 parent\n  📄 mine.ovk\n📁 elsewhere\n📁 everything\n📁 same\n"));
    // Links left unfollowed do not count as a cut scan.
    QVERIFY(!scan.cut);
}

void TestProjectScan::scan_bounds_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("max_entries");
    QTest::addColumn<int>("max_depth");
    QTest::addColumn<QString>("tree");
    QTest::addColumn<bool>("cut");

    const QStringList chain{"a/b/c/d/deep.ovk", "top.ovk"};
    // Depth counts folder levels from 0 at the root. With a bound of 4, "deep.ovk" sits at level 4
    // and is listed.
    QTest::addRow("depth within the bound") << chain << 100 << 4 << "📁 a\n  📁 b\n    📁 c\n      📁 d\n        📄 deep.ovk\n📄 top.ovk\n"
                                            << false;
    QTest::addRow("deeper folders keep their row, not their contents")
        << chain << 100 << 2 << "📁 a\n  📁 b\n    📁 c\n📄 top.ovk\n" << true;
    const QStringList three{"x.ovk", "y.ovk", "z.ovk"};
    QTest::addRow("entries exactly at the bound") << three << 3 << 32 << "📄 x.ovk\n📄 y.ovk\n📄 z.ovk\n" << false;
    // Entries that are not shown count too: reading them is the cost.
    QTest::addRow("files that are not programs count")
        << QStringList{"only.ovk", "n1.txt", "n2.txt", "n3.txt"} << 4 << 32 << "📄 only.ovk\n" << false;
    // Entries are counted as read: a, one.ovk, two.ovk and b make 4, so b's row is kept but
    // "three.ovk" would be the fifth and is dropped.
    QTest::addRow("entries in subfolders count")
        << QStringList{"a/one.ovk", "a/two.ovk", "b/three.ovk"} << 4 << 32 << "📁 a\n  📄 one.ovk\n  📄 two.ovk\n📁 b\n"
        << true;
}

void TestProjectScan::scan_bounds() {
    QFETCH(QStringList, files);
    QFETCH(int, max_entries);
    QFETCH(int, max_depth);
    QFETCH(QString, tree);
    QFETCH(bool, cut);
    QTemporaryDir root;
    for (const QString& file : files) {
        touch(root.filePath(file));
    }
    // The aggregate takes the entry bound first, then the depth bound.
    const ProjectScan scan = _scan_dir(root.path(), root.path(), {}, ScanLimits{max_entries, max_depth});
    QCOMPARE(scan.cut, cut);
    QCOMPARE(outline(scan.rows), tree);
}

void TestProjectScan::cancelled_scan_stops() {
    QTemporaryDir root;
    touch(root.filePath("a.ovk"));
    // The flag is already set before the call, so even the one existing file yields no row.
    const std::atomic<bool> cancel{true};
    const ProjectScan scan = _scan_dir(root.path(), root.path(), {}, ScanLimits(), &cancel);
    QVERIFY(scan.rows.empty());
}

void TestProjectScan::pinned_list_reading_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");

    // Spaces, tabs and the carriage return of a CR LF ending are trimmed; lines left empty are
    // skipped.
    QTest::addRow("trimmed, blanks skipped") << QByteArray("  a.ovk  \n\n\tsub/b.ovk\r\n   \n")
                                             << QStringList{"a.ovk", "sub/b.ovk"};
    QTest::addRow("chinese names") << QByteArray("游戏/跳一跳.ovk\n") << QStringList{"游戏/跳一跳.ovk"};
    // Bytes that are not valid UTF-8 anywhere discard the whole list, even the readable "a.ovk"
    // line.
    QTest::addRow("not UTF-8") << QByteArray("a.ovk\n\xff\xfe.ovk\n") << QStringList{};
    QTest::addRow("empty") << QByteArray() << QStringList{};
}

void TestProjectScan::pinned_list_reading() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    // The result is a set with no defined order, so it is sorted before the comparison.
    QStringList got = parse_pinned_list(bytes).values();
    got.sort();
    QCOMPARE(got, entries);
}

void TestProjectScan::pinned_list_writing() {
    // Code-point order: "Z" (U+005A) < "a" < "é" (U+00E9) < "中" (U+4E2D) < "𝒜" (U+1D49C),
    // although "𝒜" is stored as surrogates below "中" in UTF-16.
    const QSet<QString> entries{QStringLiteral("𝒜.ovk"), QStringLiteral("中.ovk"), QStringLiteral("é.ovk"),
                                QStringLiteral("a.ovk"), QStringLiteral("Z.ovk")};
    QCOMPARE(QString::fromUtf8(pinned_list_text(entries)), QStringLiteral("Z.ovk\na.ovk\né.ovk\n中.ovk\n𝒜.ovk\n"));
    // An empty set gives empty bytes, not a lone line end.
    QCOMPARE(pinned_list_text({}), QByteArray());
}

void TestProjectScan::pinned_list_round_trip() {
    QTemporaryDir app;
    // The file starts with the UTF-8 byte order mark and an untrimmed entry. Loading must drop the
    // mark, or "b.ovk" would not match, and must trim " a.ovk ".
    touch(app.filePath(".vok_pinned.txt"), "\xEF\xBB\xBF" "b.ovk\n  a.ovk \n");
    PinnedFiles pins(app.path());
    pins._load_pinned();
    QVERIFY(pins.contains("a.ovk"));
    pins.insert("c.ovk");
    pins._save_pinned();
    QFile file(app.filePath(".vok_pinned.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Saving rewrites the list sorted, without the mark and with trimmed names.
    QCOMPARE(file.readAll(), QByteArray("a.ovk\nb.ovk\nc.ovk\n"));
    // Written in one piece: no temporary file is left beside it.
    QCOMPARE(QDir(app.path()).entryList(QDir::Files | QDir::Hidden), QStringList{".vok_pinned.txt"});
}

void TestProjectScan::pinned_list_place_data() {
    QTest::addColumn<bool>("writable");
    QTest::addRow("application folder writable") << true;
    QTest::addRow("application folder read-only") << false;
}

void TestProjectScan::pinned_list_place() {
    QFETCH(bool, writable);
    QTemporaryDir app;
    const QString data_list = _data_home.filePath("VOK/.vok_pinned.txt");
    // The data folder is shared across rows, so a list left by an earlier row is removed first.
    QFile::remove(data_list);
    if (!writable) {
        // Permission bits do not stop the superuser from writing, so the read-only case cannot be
        // produced.
        if (geteuid() == 0) {
            QSKIP("the superuser writes into read-only folders");
        }
        QVERIFY(QFile::setPermissions(app.path(), QFile::ReadOwner | QFile::ExeOwner));
    }
    PinnedFiles pins(app.path());
    // A writable application folder keeps the list beside itself; otherwise it goes under the data
    // folder set in initTestCase.
    QCOMPARE(pins._pinned_path(), writable ? app.filePath(".vok_pinned.txt") : data_list);
    pins.insert("x.ovk");
    pins._save_pinned();
    // A fresh object must find the list in the same place it was saved.
    PinnedFiles again(app.path());
    again._load_pinned();
    QVERIFY(again.contains("x.ovk"));
    // Restores write access so the temporary folder can be deleted.
    QFile::setPermissions(app.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestProjectScan::program_text_reading_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");

    QTest::addRow("mark dropped") << QByteArray("\xEF\xBB\xBF/being/\nprint(1)") << true << "/being/\nprint(1)";
    // Only one leading mark is removed; the second stays in the text as U+FEFF.
    QTest::addRow("only the first mark") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx") << true
                                         << QString(QChar(0xFEFF)) + "x";
    QTest::addRow("CR LF") << QByteArray("a\r\nb\r\n") << true << "a\nb\n";
    // Each lone CR becomes a line end, so "\r\r" gives an empty line.
    QTest::addRow("lone CR") << QByteArray("a\rb\r\rc") << true << "a\nb\n\nc";
    QTest::addRow("chinese") << QByteArray("print(\"你好\")") << true << "print(\"你好\")";
    QTest::addRow("not UTF-8") << QByteArray("print(\"\xc4\xe3\xba\xc3\")") << false << "";
}

void TestProjectScan::program_text_reading() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    const OvkText read = decode_ovk(bytes);
    QCOMPARE(read.ok, ok);
    QCOMPARE(read.text, text);
    // An error message is present exactly when decoding fails.
    QCOMPARE(read.error.isEmpty(), ok);
}

void TestProjectScan::program_text_written_without_mark() {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.ovk");
    // An empty string means success. The file holds the UTF-8 bytes with no leading mark.
    QCOMPARE(write_ovk(path, QStringLiteral("/being/\nprint(\"你好\")")), QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("/being/\nprint(\"你好\")"));
    // A missing parent folder is not created; the write fails with a message.
    QVERIFY(!write_ovk(dir.filePath("missing/p.ovk"), QStringLiteral("x")).isEmpty());
}

// Runs without a GUI application object, since nothing here needs widgets.
QTEST_GUILESS_MAIN(TestProjectScan)
#include "tst_project_scan.moc"
