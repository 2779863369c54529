// The run history: the line diff and the list's words, versions kept only for changed
// text, the caps, a damaged database set aside, a version opened as unsaved text after
// the question, and the comparison's marked lines.

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "look/ElidedLabel.h"
#include "files/FileManager.h"
#include "keep/HistoryControl.h"
#include "keep/HistoryWindow.h"
#include "keep/RunHistory.h"
#include "keep/history_labels.h"
#include "keep/line_diff.h"

#include "dialog_helpers.h"
#include "temp_settings.h"
#include "window_helpers.h"

using namespace window_test;

using Lines = std::vector<int>;
// Registering Lines as a metatype lets QTest data columns carry vectors of line indices and lets
// QCOMPARE print them when they differ.
Q_DECLARE_METATYPE(Lines)

namespace {

// Bounds every wait on the history's asynchronous answers, so a missing answer fails the check
// instead of hanging the run.
constexpr int WRITE_TIMEOUT_MS = 10000;

// Turns a per-line flag vector into the indices of its set flags, e.g. {false, true, true} becomes
// {1, 2}, so a diff can be compared against short literal lists.
Lines flagged(const std::vector<bool>& flags) {
    Lines lines;
    for (size_t i = 0; i < flags.size(); ++i) {
        if (flags[i]) {
            lines.push_back(static_cast<int>(i));
        }
    }
    return lines;
}

// Stamps the version with the current time; the default path files every helper-made version under
// one file unless a test passes another path.
HistoryVersion version_of(const QString& text, const QString& file = QStringLiteral("/p/a.ovk")) {
    HistoryVersion version;
    version.file = file;
    version.text = text;
    version.time = QDateTime::currentDateTime();
    return version;
}

// Stores each text and waits until the database has answered for every one.
bool store_all(RunHistory& history, const QStringList& texts, const QString& file = QStringLiteral("/p/a.ovk")) {
    // The spy is attached before the first store so that a quick answer is still counted; the wait
    // succeeds only when the count equals the number of texts, so a single missing answer times
    // out and returns false.
    QSignalSpy stored(&history, &RunHistory::stored);
    for (const QString& text : texts) {
        history.store(version_of(text, file));
    }
    return QTest::qWaitFor([&] { return stored.count() == texts.size(); }, WRITE_TIMEOUT_MS);
}

// The list answers through a callback, so the optional stays empty until it runs, which lets the
// wait tell no answer apart from an empty list; on time-out it warns and returns an empty vector,
// so the caller's comparison fails rather than crashing.
std::vector<HistoryEntry> list_of(RunHistory& history, const QString& file = QStringLiteral("/p/a.ovk")) {
    std::optional<std::vector<HistoryEntry>> result;
    history.list(file, [&](std::vector<HistoryEntry> entries) { result = std::move(entries); });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, WRITE_TIMEOUT_MS)) {
        qWarning("the history did not answer");
    }
    return result.value_or(std::vector<HistoryEntry>{});
}

QStringList texts_of(const std::vector<HistoryEntry>& entries) {
    QStringList texts;
    for (const HistoryEntry& entry : entries) {
        texts << entry.text;
    }
    return texts;
}

}  // namespace

class TestRunHistory : public QObject {
    Q_OBJECT

private slots:
    // Each window's history starts empty, in a data folder of this run's own.
    void initTestCase() { qputenv("XDG_DATA_HOME", _data_home.path().toUtf8()); }
    void cleanup() { drop_pending_answers(); }

    // Each row gives old and new text with the zero-based indices expected to be marked removed in
    // the old text and added in the new; a moved line counts as one removal and one addition, e.g.
    // "a" leaving index 0 and arriving at index 2.
    void diff_marks_lines_data() {
        QTest::addColumn<QString>("old_text");
        QTest::addColumn<QString>("new_text");
        QTest::addColumn<Lines>("removed");
        QTest::addColumn<Lines>("added");
        QTest::addRow("same") << "a\nb" << "a\nb" << Lines{} << Lines{};
        QTest::addRow("one changed") << "a\nb\nc" << "a\nx\nc" << Lines{1} << Lines{1};
        QTest::addRow("added at the end") << "a" << "a\nb\nc" << Lines{} << Lines{1, 2};
        QTest::addRow("removed at the start") << "a\nb\nc" << "c" << Lines{0, 1} << Lines{};
        QTest::addRow("from nothing") << "" << "a\nb" << Lines{} << Lines{0, 1};
        QTest::addRow("moved line") << "a\nb\nc" << "b\nc\na" << Lines{0} << Lines{2};
        QTest::addRow("repeated lines") << "x\nx\ny" << "x\ny\nx" << Lines{1} << Lines{2};
        QTest::addRow("final line end makes no line") << "a\n" << "a" << Lines{} << Lines{};
        QTest::addRow("blank line inserted") << "a\nb" << "a\n\nb" << Lines{} << Lines{1};
    }
    // The counts must agree with the flags, so a diff whose marks and totals drift apart fails
    // here.
    void diff_marks_lines() {
        QFETCH(QString, old_text);
        QFETCH(QString, new_text);
        QFETCH(Lines, removed);
        QFETCH(Lines, added);
        const LineDiff diff = diff_lines(text_lines(old_text), text_lines(new_text));
        QCOMPARE(flagged(diff.removed), removed);
        QCOMPARE(flagged(diff.added), added);
        QCOMPARE(diff.removed_count, static_cast<int>(removed.size()));
        QCOMPARE(diff.added_count, static_cast<int>(added.size()));
    }

    // 3000 distinct lines on each side follow one shared first line; every differing line must be
    // marked, and index 0, the shared line, must stay unmarked.
    void diff_of_huge_middles_marks_all_of_them() {
        QStringList old_lines;
        QStringList new_lines;
        for (int i = 0; i < 3000; ++i) {
            old_lines << QStringLiteral("o%1").arg(i);
            new_lines << QStringLiteral("n%1").arg(i);
        }
        old_lines.prepend(QStringLiteral("same"));
        new_lines.prepend(QStringLiteral("same"));
        const LineDiff diff = diff_lines(old_lines, new_lines);
        QCOMPARE(diff.removed_count, 3000);
        QCOMPARE(diff.added_count, 3000);
        QVERIFY(!diff.removed[0]);
    }

    // Each moment is labelled against the fixed afternoon reference time that time_labels passes:
    // the same day, the day before, earlier in the same year and an earlier year give the four
    // label forms, and a minute after midnight still counts as the same day.
    void time_labels_data() {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("label");
        QTest::addRow("today") << QDateTime(QDate(2026, 3, 9), QTime(14, 5)) << "今天 14:05";
        QTest::addRow("today just after midnight") << QDateTime(QDate(2026, 3, 9), QTime(0, 1)) << "今天 00:01";
        QTest::addRow("yesterday") << QDateTime(QDate(2026, 3, 8), QTime(23, 59)) << "昨天 23:59";
        QTest::addRow("this year") << QDateTime(QDate(2026, 1, 2), QTime(9, 30)) << "1月2日 09:30";
        QTest::addRow("last year") << QDateTime(QDate(2025, 12, 31), QTime(8, 0)) << "2025年12月31日 08:00";
    }
    void time_labels() {
        QFETCH(QDateTime, when);
        QFETCH(QString, label);
        QCOMPARE(history_time_label(when, QDateTime(QDate(2026, 3, 9), QTime(15, 0))), label);
    }

    // The third argument marks the oldest version, which gets its own summary even with zero
    // counts instead of the no-change text.
    void change_summaries() {
        QCOMPARE(change_summary(3, 1, false), QStringLiteral("+3 行 −1 行"));
        QCOMPARE(change_summary(0, 0, false), QStringLiteral("没有改动"));
        QCOMPARE(change_summary(0, 0, true), QStringLiteral("最早的版本"));
    }

    // Of the five texts, a store is kept only when it differs from the file's latest version: both
    // repeats are dropped, but the return to "a" after "a\nb" is kept.
    void versions_are_kept_only_for_changed_text() {
        QTemporaryDir dir;
        RunHistory history(dir.filePath(QStringLiteral("h.sqlite")));
        QSignalSpy stored(&history, &RunHistory::stored);
        QVERIFY(store_all(history, {"a", "a", "a\nb", "a\nb", "a"}));
        // The first argument of each stored signal tells whether that store made a version; this
        // spy and the one inside store_all both see every signal.
        const QList<bool> kept{stored[0][0].toBool(), stored[1][0].toBool(), stored[2][0].toBool(),
                               stored[3][0].toBool(), stored[4][0].toBool()};
        QCOMPARE(kept, (QList<bool>{true, false, true, false, true}));
        const std::vector<HistoryEntry> entries = list_of(history);
        QCOMPARE(texts_of(entries), (QStringList{"a", "a\nb", "a"}));
        // Newest first, each against the one before it.
        QCOMPARE(entries[0].removed, 1);
        // The newest entry, "a", is compared with "a\nb" before it, so one line was removed and
        // none added.
        QCOMPARE(entries[0].added, 0);
        // "a\nb" against "a" adds one line.
        QCOMPARE(entries[1].added, 1);
        // The oldest entry has nothing before it, so it is flagged as first.
        QVERIFY(entries[2].first);
        // Files keep their own versions: the same text elsewhere is a new version.
        QVERIFY(store_all(history, {"a"}, QStringLiteral("/p/b.ovk")));
        // The same text under another path makes a new version, so the repeat check looks only at
        // one file's versions.
        QCOMPARE(texts_of(list_of(history, QStringLiteral("/p/b.ovk"))), QStringList{"a"});
    }

    // 201 versions of one file exceed the per-file cap of 200; the oldest, v0, goes, so the
    // newest-first list runs from v200 down to v1, and the other file's single version stays,
    // which shows the cap is counted per file.
    void the_201st_version_removes_the_oldest() {
        QTemporaryDir dir;
        RunHistory history(dir.filePath(QStringLiteral("h.sqlite")));
        QStringList texts;
        for (int i = 0; i < 201; ++i) {
            texts << QStringLiteral("v%1").arg(i);
        }
        QVERIFY(store_all(history, texts));
        QVERIFY(store_all(history, {"other file"}, QStringLiteral("/p/other.ovk")));
        const QStringList kept = texts_of(list_of(history));
        QCOMPARE(kept.size(), 200);
        QCOMPARE(kept.first(), QStringLiteral("v200"));
        QCOMPARE(kept.last(), QStringLiteral("v1"));
        QCOMPARE(list_of(history, QStringLiteral("/p/other.ovk")).size(), size_t(1));
    }

    // A total cap of 10000 over all files, with 3001-character texts, so three versions fit and a
    // fourth does not.
    void the_size_cap_removes_the_oldest_of_all_files() {
        QTemporaryDir dir;
        HistoryLimits limits;
        limits.total_bytes = 10000;
        RunHistory history(dir.filePath(QStringLiteral("h.sqlite")), limits);
        const QString block(3000, QLatin1Char('x'));
        // This text goes first, under another file, so it is the oldest of all when the cap is
        // reached.
        QVERIFY(store_all(history, {block + "1"}, QStringLiteral("/p/old.ovk")));
        QVERIFY(store_all(history, {block + "2", block + "3", block + "4"}));
        // 4 × 3001 bytes is over 10000: the first, of the other file, went.
        QCOMPARE(list_of(history, QStringLiteral("/p/old.ovk")).size(), size_t(0));
        QCOMPARE(texts_of(list_of(history)), (QStringList{block + "4", block + "3", block + "2"}));
        // total_bytes answers through a callback, so the result is waited for like the list; the
        // three kept texts give 9003, under the cap.
        std::optional<qint64> bytes;
        history.total_bytes([&](qint64 total) { bytes = total; });
        QVERIFY(QTest::qWaitFor([&] { return bytes.has_value(); }, WRITE_TIMEOUT_MS));
        QCOMPARE(*bytes, 3 * 3001);
    }

    // The file is filled with 8192 bytes that are not a database before RunHistory opens it.
    void a_damaged_database_is_set_aside_and_history_goes_on() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        {
            QFile damaged(path);
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            damaged.write(QByteArray(8192, 'z'));
        }
        RunHistory history(path);
        // The spy is attached only after the constructor returns and still sees exactly one note,
        // so the note arrives after construction, by the time the first store has been answered.
        QSignalSpy notes(&history, &RunHistory::note);
        QVERIFY(store_all(history, {"kept after all"}));
        QCOMPARE(notes.count(), 1);
        QVERIFY(notes[0][0].toString().startsWith(QStringLiteral("⚠️ 运行历史无法读取，已移到 ")));
        // Exactly one file whose name begins with the database's name and the damaged suffix holds
        // the original bytes unchanged.
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("h.sqlite.damaged-*")});
        QCOMPARE(aside.size(), 1);
        QFile moved(dir.filePath(aside[0]));
        QVERIFY(moved.open(QIODevice::ReadOnly));
        QCOMPARE(moved.readAll(), QByteArray(8192, 'z'));
        // A fresh database takes the old one's place, so the version stored after the damage is
        // listed.
        QCOMPARE(texts_of(list_of(history)), QStringList{"kept after all"});
    }

    // Each run of the window's program stores a version, together with a picture and whether the
    // run ended well.
    void a_run_stores_a_version_with_its_picture_and_outcome() {
        auto window = open_window();
        const QString slide = QStringLiteral("/being/\n/bot/a/txt/\"A\"/x=0/y=0");
        QVERIFY(run_to_end(*window, slide));
        QVERIFY(run_to_end(*window, slide));
        QVERIFY(run_to_end(*window, QStringLiteral("/being/\nprint(oops")));
        std::vector<HistoryEntry> entries;
        QVERIFY(QTest::qWaitFor([&] {
            // The window's program has no file, so its versions are listed under the empty path;
            // the list is polled because stores follow runs asynchronously.
            entries = list_of(*window->history->history(), QString());
            return entries.size() == 3;
        }, WRITE_TIMEOUT_MS));
        // The welcome program, then the slide once (its second run changed nothing).
        QCOMPARE(texts_of(entries), (QStringList{"/being/\nprint(oops", slide, QString::fromUtf8(DEFAULT_CODE)}));
        // The unfinished print makes the newest run fail, while the slide's run ended well and
        // left a picture no larger than 160 by 120.
        QVERIFY(!entries[0].ended_well);
        QVERIFY(entries[1].ended_well);
        QVERIFY(!entries[1].picture.isNull());
        QVERIFY(entries[1].picture.width() <= 160 && entries[1].picture.height() <= 120);
    }

    // A saved file is given typed, unsaved additions, so opening a version must first ask about
    // saving.
    void a_version_opens_as_unsaved_text_after_the_question() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mine.ovk"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("/being/\nprint(\"saved\")");
        }
        auto window = open_window();
        QVERIFY(window->_load_ovk(path));
        QTextCursor cursor(window->editor->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("\nprint(\"typed\")"));
        QVERIFY(window->files->modified());
        HistoryEntry entry;
        entry.text = QStringLiteral("/being/\nprint(\"old\")");
        entry.time = QDateTime::currentDateTime();

        BoxSeen cancelled;
        // The box's title is recorded in cancelled, and its cancel button is pressed.
        press_on_box(cancelled, QStringLiteral("取消"));
        // Cancelling returns false and leaves the text, including the typed line, and the window's
        // file as they were.
        QVERIFY(!window->history->open_version(entry));
        QCOMPARE(cancelled.title, QStringLiteral("保存修改"));
        QCOMPARE(window->editor->program_text(), QStringLiteral("/being/\nprint(\"saved\")\nprint(\"typed\")"));
        QCOMPARE(window->current_file, path);

        BoxSeen discarded;
        press_on_box(discarded, QStringLiteral("不保存"));
        // Declining to save replaces the text with the version's, detaches the window from the
        // file and leaves the text marked modified, while the file on disk keeps its saved
        // contents.
        QVERIFY(window->history->open_version(entry));
        QCOMPARE(window->editor->program_text(), entry.text);
        QVERIFY(window->current_file.isEmpty());
        QVERIFY(window->files->modified());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("/being/\nprint(\"saved\")"));
    }

    void the_file_label_opens_the_list() {
        auto window = open_window();
        // Clicking the file label creates a HistoryWindow as a child of the main window, which is
        // how findChild finds it.
        QTest::mouseClick(window->file_label, Qt::LeftButton);
        auto* list = window->findChild<HistoryWindow*>();
        QVERIFY(list != nullptr);
        // At least the welcome program's run is there.
        QVERIFY(QTest::qWaitFor([&] { return !list->entries().empty(); }, WRITE_TIMEOUT_MS));
        // The newest row's label starts with the same-day prefix, since the run happened just now.
        QVERIFY(list->list()->item(0)->text().startsWith(QStringLiteral("今天 ")));
    }

    // A row joins the time label, the change summary and, for a failed run, an error mark, with
    // four spaces between them; the first version shows its own summary instead of counts.
    void the_list_shows_time_change_and_error_mark() {
        HistoryWindow window;
        HistoryEntry newer;
        newer.text = "b";
        newer.time = QDateTime(QDate(2026, 3, 9), QTime(14, 5));
        newer.ended_well = false;
        newer.added = 2;
        newer.removed = 1;
        HistoryEntry older;
        older.text = "a";
        older.time = QDateTime(QDate(2026, 3, 8), QTime(9, 0));
        older.first = true;
        window.set_entries({newer, older}, QDateTime(QDate(2026, 3, 9), QTime(15, 0)));
        QCOMPARE(window.list()->count(), 2);
        QCOMPARE(window.list()->item(0)->text(), QStringLiteral("今天 14:05    +2 行 −1 行    ❌ 运行出错"));
        QCOMPARE(window.list()->item(1)->text(), QStringLiteral("昨天 09:00    最早的版本"));
        // Activating a row emits open_requested once, carrying that row's entry.
        QSignalSpy open(&window, &HistoryWindow::open_requested);
        window.list()->setCurrentRow(1);
        emit window.list()->itemActivated(window.list()->item(1));
        QCOMPARE(open.count(), 1);
        QCOMPARE(open[0][0].value<HistoryEntry>().text, QStringLiteral("a"));
    }

    void compare_marks_changed_lines_on_each_side() {
        CompareView view(QStringLiteral("/being/\nprint(1)\nwait 1"), QStringLiteral("/being/\nprint(2)\nwait 1\nprint(3)"),
                         QStringLiteral("v"));
        QCOMPARE(view.marked_old_lines(), (Lines{1}));
        QCOMPARE(view.marked_new_lines(), (Lines{1, 3}));
    }

private:
    TempSettings _settings;
    QTemporaryDir _data_home;
};

QTEST_MAIN(TestRunHistory)
#include "tst_run_history.moc"
