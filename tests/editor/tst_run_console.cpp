// Runs and the console: the start note, printed lines in their colours and as plain text,
// live output before the closing lines, errors, the still-running warning, read-only text.

#include <QClipboard>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <optional>

#include "host/HostServices.h"
#include "stage/StageView.h"

#include "stall_watch.h"
#include "window_helpers.h"
#include "temp_settings.h"

using namespace window_test;

class TestRunConsole : public QObject {
    Q_OBJECT

private slots:
    void parse_error_console();
    void still_running_warning();
    void print_colours_data();
    void print_colours();
    void printed_lines_in_console_colours();
    void program_text_is_plain_text();
    void live_output_before_closing_lines();
    void console_is_read_only();
    void many_lines_keep_their_order_and_colours();
    void the_last_line_shows_after_a_long_one_data();
    void the_last_line_shows_after_a_long_one();
    void a_long_line_is_written_in_short_steps_and_kept_whole();
    void tasks_left_when_the_window_goes_are_let_go();

private:
    TempSettings _settings;
};

void TestRunConsole::parse_error_console() {
    auto window = open_window();
    const QString program = QStringLiteral("print(\"no entry line\")");
    QVERIFY(run_to_end(*window, program));
    const QStringList expected{
        START, QStringLiteral("[第 1 行] Genesis not found. 找不到创世纪（起源）。 第 1 行必须写 /being/ 作为程序入口"),
        FAILED};
    QCOMPARE(window->output->lines(), expected);
    const QList<QColor> colours = console_colours(window->output);
    QCOMPARE(colours[1], QColor("#f44747"));
    QCOMPARE(colours[2], QColor("#f44747"));
    QCOMPARE(window->stage->scene()->items().size(), 0);
}

void TestRunConsole::still_running_warning() {
    auto window = open_window();
    QSignalSpy started(window->runner, &RunController::run_started);
    window->editor->set_program_text(QStringLiteral("/being/\nprint(\"a\")"));
    window->run_code();
    QVERIFY(window->runner->running());
    window->run_code();
    QCOMPARE(started.count(), 1);
    QCOMPARE(window->output->lines(), (QStringList{START, STILL_RUNNING}));
    QCOMPARE(console_colours(window->output)[1], QColor("#888888"));
    QVERIFY(QTest::qWaitFor([&] { return !window->runner->running(); }, RUN_TIMEOUT_MS));
    // The warning stays; the run's own lines follow it.
    QCOMPARE(window->output->lines(), (QStringList{START, STILL_RUNNING, "a", "", FINISHED, SUCCEEDED}));
}

void TestRunConsole::print_colours_data() {
    QTest::addColumn<int>("colour");  // -1: no colour
    QTest::addColumn<QString>("shown");

    QTest::addRow("none") << -1 << "#d4d4d4";
    QTest::addRow("0") << 0 << "#d4d4d4";
    QTest::addRow("30") << 30 << "#c0c0c0";
    QTest::addRow("31") << 31 << "#f44747";
    QTest::addRow("32") << 32 << "#6a9955";
    QTest::addRow("33") << 33 << "#dcdcaa";
    QTest::addRow("34") << 34 << "#569cd6";
    QTest::addRow("35") << 35 << "#c586c0";
    QTest::addRow("36") << 36 << "#4ec9b0";
    QTest::addRow("37") << 37 << "#c0c0c0";
    QTest::addRow("38 has no tag") << 38 << "#d4d4d4";
    QTest::addRow("29 has no tag") << 29 << "#d4d4d4";
}

void TestRunConsole::print_colours() {
    QFETCH(int, colour);
    QFETCH(QString, shown);
    Console console;
    console._append_output(QStringLiteral("text"), colour < 0 ? std::nullopt : std::optional<int>(colour));
    QCOMPARE(console.lines(), QStringList{"text"});
    QCOMPARE(console_colours(&console).front(), QColor(shown));
}

void TestRunConsole::printed_lines_in_console_colours() {
    auto window = open_window();
    QVERIFY(run_to_end(*window, QStringLiteral("/being/\nprint(\"red\")c=31\nprint(\"plain\")\nprint(\"cyan\")c=36")));
    QCOMPARE(window->output->lines(), (QStringList{START, "red", "plain", "cyan", "", FINISHED, SUCCEEDED}));
    const QList<QColor> colours = console_colours(window->output);
    QCOMPARE(colours[1], QColor("#f44747"));
    QCOMPARE(colours[2], QColor("#d4d4d4"));
    QCOMPARE(colours[3], QColor("#4ec9b0"));
    QCOMPARE(colours[5], QColor("#6a9955"));
    QCOMPARE(colours[6], QColor("#6a9955"));
}

void TestRunConsole::program_text_is_plain_text() {
    auto window = open_window();
    QVERIFY(run_to_end(*window, QStringLiteral("/being/\nprint(\"<b>x</b> &amp;\")")));
    QCOMPARE(window->output->lines()[1], QStringLiteral("<b>x</b> &amp;"));
}

void TestRunConsole::live_output_before_closing_lines() {
    auto window = open_window();
    QSignalSpy printed(window->runner, &RunController::line_printed);
    QVERIFY(run_to_end(*window, QStringLiteral("/being/\nprint(\"one\")\nprint(\"two\")\nprint(\"three\")")));
    QCOMPARE(printed.count(), 3);
    for (const QList<QVariant>& line : printed) {
        QVERIFY2(line.at(1).toBool(), "a printed line arrived after its run had ended");
    }
    QCOMPARE(window->output->lines(), (QStringList{START, "one", "two", "three", "", FINISHED, SUCCEEDED}));
    // The console is scrolled to its end.
    QCOMPARE(window->output->verticalScrollBar()->value(), window->output->verticalScrollBar()->maximum());
}

void TestRunConsole::console_is_read_only() {
    auto window = open_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QStringList before = window->output->lines();
    QVERIFY(window->output->isReadOnly());
    window->output->setFocus();
    QTest::keyClicks(window->output, QStringLiteral("typed"));
    QCOMPARE(window->output->lines(), before);
}

void TestRunConsole::many_lines_keep_their_order_and_colours() {
    Console console;
    console.show();
    // Far more lines than one turn of the window thread writes: red and plain in turn,
    // then a note, which must come after all of them.
    constexpr int printed = 3000;
    for (int i = 0; i < printed; ++i) {
        console._append_output(QStringLiteral("line %1").arg(i), i % 2 == 0 ? std::optional<int>(31) : std::nullopt);
    }
    console._log(QStringLiteral("note"), QStringLiteral("info"));
    // The event loop writes them without being asked.
    QTRY_COMPARE_WITH_TIMEOUT(console.document()->blockCount(), printed + 2, 10000);
    const QStringList lines = console.lines();
    QCOMPARE(lines.size(), printed + 1);
    QCOMPARE(lines[0], QStringLiteral("line 0"));
    QCOMPARE(lines[1777], QStringLiteral("line 1777"));
    QCOMPARE(lines[2999], QStringLiteral("line 2999"));
    QCOMPARE(lines[3000], QStringLiteral("note"));
    const QList<QColor> colours = console_colours(&console);
    QCOMPARE(colours[0], QColor("#f44747"));
    QCOMPARE(colours[1777], QColor("#d4d4d4"));
    QCOMPARE(colours[2998], QColor("#f44747"));
    QCOMPARE(colours[3000], QColor("#888888"));
    // Scrolled to the end once written.
    QCOMPARE(console.verticalScrollBar()->value(), console.verticalScrollBar()->maximum());
}


// A run that ends as its window closes leaves its closing task unrun; that task holds the
// run's environment, which holds the services' callbacks. Detaching lets it go.
void TestRunConsole::the_last_line_shows_after_a_long_one_data() {
    QTest::addColumn<int>("length");
    QTest::addRow("3,000 characters") << 3000;
    QTest::addRow("100,000 characters") << 100000;
}

// A printed line many screen lines long is laid out after it is written; the console must
// still end up showing the lines after it.
void TestRunConsole::the_last_line_shows_after_a_long_one() {
    QFETCH(int, length);
    Console console;
    console.resize(400, 200);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    console._append_output(QString(length, QChar(0x597D)), std::nullopt);
    console._log(QStringLiteral("the end"), QStringLiteral("info"));
    const auto end_in_view = [&console] {
        QTextCursor end(console.document());
        end.movePosition(QTextCursor::End);
        end.movePosition(QTextCursor::PreviousCharacter);
        return console.viewport()->rect().contains(console.cursorRect(end));
    };
    QTRY_VERIFY_WITH_TIMEOUT(end_in_view(), 5000);
    // And it stays there once the layout has settled.
    QTest::qWait(200);
    QVERIFY(end_in_view());
    // Scrolled up by the user, the view stays where it was while the range changes.
    QScrollBar* bar = console.verticalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    console.resize(300, 200);
    QTRY_VERIFY(bar->maximum() > 0 && !end_in_view());
    QTest::qWait(100);
    QCOMPARE(bar->value(), 0);
}

// A line of half a million characters without a blank took seconds in one step of the
// window thread; it is written a piece at a time while timers still fire, and read back,
// copied and clicked as the one line it is.
void TestRunConsole::a_long_line_is_written_in_short_steps_and_kept_whole() {
    Console console;
    console.resize(400, 200);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    QString line = QStringLiteral("[第 7 行] ");
    for (int i = 0; line.size() < 512 * 1024; ++i) {
        line += QString::number(i % 10);
    }
    // Characters outside the basic plane, one unit off the even places, across the places
    // a piece could end.
    line += QStringLiteral("x") + QString::fromUtf8("😀").repeated(600);

    StallWatch stalls;
    console._log(line, QStringLiteral("error"));
    console._append_output(QStringLiteral("after"), 32);
    QVERIFY(QTest::qWaitFor([&] { return console.queued_lines() == 0; }, 60000));
    const qint64 longest_gap = stalls.longest_ms();
    // About 30 ms on an idle machine; seconds without the pieces.
    QVERIFY2(longest_gap < 1000, qPrintable(QStringLiteral("the window thread stood still %1 ms").arg(longest_gap)));

    QCOMPARE(console.lines(), (QStringList{line, "after"}));
    for (QTextBlock block = console.document()->begin(); block.isValid(); block = block.next()) {
        QVERIFY(block.text().isEmpty() || !block.text().back().isHighSurrogate());
    }
    QCOMPARE(console.error_line_at(0), 7);
    QCOMPARE(console.error_line_at(1), 0);
    // The whole line keeps its colour, to its last piece.
    QTextCursor last_piece(console.document()->findBlockByNumber(console.document()->blockCount() - 3));
    last_piece.movePosition(QTextCursor::EndOfBlock);
    QCOMPARE(last_piece.charFormat().foreground().color(), QColor("#f44747"));
    QCOMPARE(console_colours(&console).at(console.document()->blockCount() - 2), QColor("#6a9955"));
    // The view follows the end.
    QScrollBar* bar = console.verticalScrollBar();
    QTRY_COMPARE(bar->value(), bar->maximum());
    // Copying gives the text as printed, with no line ends between the pieces.
    console.selectAll();
    console.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), line + QStringLiteral("\nafter\n"));
}

void TestRunConsole::tasks_left_when_the_window_goes_are_let_go() {
    bool ran = false;
    std::weak_ptr<HostServices> watch;
    {
        QObject window_side_context;
        WindowSide side;
        side.context = &window_side_context;
        auto services = std::make_shared<HostServices>(side);
        watch = services;
        QVERIFY(services->post([keep = services, &ran] { ran = true; }));
        services->detach();
    }
    QVERIFY(watch.expired());
    QCoreApplication::processEvents();
    QVERIFY(!ran);
}

QTEST_MAIN(TestRunConsole)
#include "tst_run_console.moc"
