// Keeping and sharing the stage: numbered pictures that never replace a file, a recorded
// one-second slide read back frame by frame, the files a share package takes, and
// packages whose names try to leave their folder refused with nothing written.

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "keep/KeepTools.h"
#include "files/ProjectPanel.h"
#include "keep/StageRecorder.h"
#include "keep/gif_frames.h"
#include "stage/StageView.h"
#include "keep/numbered_files.h"
#include "keep/share_package.h"

#include "temp_settings.h"
#include "window_helpers.h"

using namespace window_test;

namespace {

// Upper bound, in milliseconds, for waiting until a recorder emits finished; a recording that
// never finishes fails the test instead of hanging it.
constexpr int ENCODE_TIMEOUT_MS = 30000;

// Missing parent folders are made first, so nested paths such as game/pics/dog.png can be written
// into a fresh temporary folder; true only when the open succeeded and every byte was written.
bool write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as an empty array, so a later comparison fails rather than
// the test crashing.
QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A zip holding `names`, each with a few bytes, written with libzip as any tool would.
bool write_zip(const QString& path, const QStringList& names) {
    int code = 0;
    // ZIP_TRUNCATE makes the archive start empty even when the path already exists.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        return false;
    }
    // One four-byte buffer backs every entry; with freep 0 libzip never frees it, and it must
    // outlive zip_close, where the archive is written, hence static storage.
    static const char bytes[] = "data";
    for (const QString& name : names) {
        zip_source_t* source = zip_source_buffer(archive, bytes, 4, 0);
        // Each name goes in as UTF-8 exactly as given, so names like ../evil.txt reach the archive
        // unaltered; when adding fails the source still belongs to this code and is freed, and
        // zip_discard drops the half-built archive without writing it.
        if (zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    // Nothing is written until zip_close, so its result decides whether the zip exists at all.
    return zip_close(archive) == 0;
}

// A red square sliding from x=40 to x=400 over one second on white, 480 by 360.
class SlidingSquare : public QWidget {
public:
    SlidingSquare() {
        // Fixed size keeps every recorded frame at exactly 480 by 360; the test restarts the clock
        // just before recording.
        setFixedSize(480, 360);
        _clock.start();
    }
    // Elapsed time is clamped to 1000 ms and scaled by 360/1000: at 0 ms x is 40, at 500 ms
    // 40+180=220, and from 1000 ms on x stays 400.
    int square_x() const { return 40 + static_cast<int>(std::min<qint64>(_clock.elapsed(), 1000) * 360 / 1000); }

protected:
    // Each repaint places the square for the current moment, so frames grabbed at different times
    // differ only in the 40 by 40 square at y 160.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.fillRect(square_x(), 160, 40, 40, Qt::red);
    }

public:
    // Public so the test can restart it right before recording starts.
    QElapsedTimer _clock;
};

// Navy and white stripes three pixels wide: a varied picture behind whatever changes.
QImage striped_ground() {
    QImage image(480, 360, QImage::Format_RGB32);
    for (int x = 0; x < image.width(); ++x) {
        // x/3 switches every three columns: 0–2 navy, 3–5 white, 6–8 navy; so column 1 is navy, 4
        // white, 209 white, 240 navy, 475 navy, 477 white.
        const QColor colour = (x / 3) % 2 == 0 ? QColor(0, 0, 128) : QColor(Qt::white);
        // A fresh painter for each column paints a one-pixel strip over the full height.
        QPainter(&image).fillRect(x, 0, 1, image.height(), colour);
    }
    return image;
}

// The image is taken by value, so the shared ground stays bare and each frame gets its own copy
// with squares on it.
QImage with_squares(QImage image, const QList<QPair<QRect, QColor>>& squares) {
    QPainter painter(&image);
    for (const auto& [area, colour] : squares) {
        painter.fillRect(area, colour);
    }
    return image;
}

}  // namespace

class TestKeepShare : public QObject {
    Q_OBJECT

private slots:
    void numbered_names_skip_taken_ones() {
        QTemporaryDir dir;
        // In an empty folder numbering starts at 1.
        QCOMPARE(QFileInfo(next_numbered_path(dir.path(), "a", "png")).fileName(), QStringLiteral("a-1.png"));
        QVERIFY(write_file(dir.filePath("a-1.png"), "x"));
        QVERIFY(write_file(dir.filePath("a-3.png"), "x"));
        // The lowest free number is chosen, not one past the highest: with a-1 and a-3 taken the
        // result is a-2.
        QCOMPARE(QFileInfo(next_numbered_path(dir.path(), "a", "png")).fileName(), QStringLiteral("a-2.png"));
        // Without a program the base falls back to 舞台; with one, the base is the program's name
        // without its extension.
        QCOMPARE(numbered_place(QString(), dir.path()).base, QStringLiteral("舞台"));
        QCOMPARE(numbered_place(dir.filePath("游戏.ovk"), QString()).base, QStringLiteral("游戏"));
    }

    void stage_pictures_are_numbered_beside_the_program() {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("mine.ovk"));
        QVERIFY(write_file(program, "/being/\n/bot/a/txt/\"A\"/x=0/y=0"));
        // A file already holding number 2, which saving must skip and leave as it is.
        QVERIFY(write_file(dir.filePath(QStringLiteral("mine-2.png")), "keep me"));
        auto window = open_window();
        QVERIFY(window->_load_ovk(program));
        QVERIFY(run_to_end(*window, read_file(program)));
        // The first save takes 1; the second skips the existing 2 and takes 3.
        QCOMPARE(window->keep_tools->save_picture(), dir.filePath(QStringLiteral("mine-1.png")));
        QCOMPARE(window->keep_tools->save_picture(), dir.filePath(QStringLiteral("mine-3.png")));
        QCOMPARE(read_file(dir.filePath(QStringLiteral("mine-2.png"))), QByteArray("keep me"));
        // The console's last line names the most recent picture's path.
        QCOMPARE(window->output->lines().last(), QStringLiteral("📷 舞台图片已保存到 %1").arg(dir.filePath("mine-3.png")));
        QImage saved(dir.filePath(QStringLiteral("mine-1.png")));
        // The picture has the size of the stage's viewport.
        QCOMPARE(saved.size(), window->stage->viewport()->size());
    }

    void a_recorded_slide_reads_back_frame_by_frame() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("slide.gif"));
        SlidingSquare square;
        square.show();
        QVERIFY(QTest::qWaitForWindowExposed(&square));
        // Repainting every 10 ms keeps the widget showing the moving square while the recorder
        // grabs it.
        QTimer repaint;
        QObject::connect(&repaint, &QTimer::timeout, &square, qOverload<>(&QWidget::repaint));
        repaint.start(10);
        StageRecorder recorder(&square);
        QSignalSpy finished(&recorder, &StageRecorder::finished);
        // Restarting the clock just before recording lines the slide up with the recording, so the
        // first frame shows x near 40 and the last x near 400.
        square._clock.restart();
        recorder.start(path, 1000);
        QVERIFY(QTest::qWaitFor([&] { return finished.count() == 1; }, ENCODE_TIMEOUT_MS));
        // The second argument of finished is an error text; empty means the GIF was written.
        QCOMPARE(finished[0][1].toString(), QString());

        QImageReader reader(path);
        QVERIFY(reader.canRead());
        // Twenty frames in one second is one every 50 ms; one frame more or less is tolerated for
        // timing.
        QVERIFY2(qAbs(reader.imageCount() - 20) <= 1, qPrintable(QString::number(reader.imageCount())));
        QCOMPARE(reader.size(), QSize(480, 360));
        QImage first = reader.read();
        QImage last;
        while (reader.canRead()) {
            last = reader.read();
        }
        QCOMPARE(first.size(), QSize(480, 360));
        // The square starts at x=40 and ends at x=400 (20 frames of a 1 s slide).
        QCOMPARE(QColor(first.pixel(50, 180)), QColor(Qt::red));
        QCOMPARE(QColor(first.pixel(420, 180)), QColor(Qt::white));
        QCOMPARE(QColor(last.pixel(50, 180)), QColor(Qt::white));
        QCOMPARE(QColor(last.pixel(380 + 30, 180)), QColor(Qt::red));
        // A one-second slide of this size must stay under 100 KiB.
        QVERIFY(QFileInfo(path).size() < 100 * 1024);
    }

    // Frames whose changes lie far apart, over a striped picture: what changed shows, what
    // did not keeps showing the frame before, and a square taken away shows the stripes again.
    void frames_read_back_with_far_apart_changes() {
        const QImage ground = striped_ground();
        const QRect top_left(0, 0, 6, 6);
        const QRect bottom_right(474, 354, 6, 6);
        const QRect middle(200, 100, 6, 6);
        const QRect beside_middle(212, 100, 6, 6);
        // Frame 0 is bare stripes; 1 adds squares in opposite corners; 2 drops the top-left and
        // adds two reds 6 px apart in the middle; 3 repeats 2 unchanged; 4 keeps only one green
        // square in the middle.
        const std::vector<QImage> frames = {
            ground,
            with_squares(ground, {{top_left, Qt::red}, {bottom_right, Qt::green}}),
            with_squares(ground, {{bottom_right, Qt::green}, {middle, Qt::red}, {beside_middle, Qt::red}}),
            with_squares(ground, {{bottom_right, Qt::green}, {middle, Qt::red}, {beside_middle, Qt::red}}),
            with_squares(ground, {{middle, Qt::green}}),
        };
        GifFrames gif(QSize(480, 360), 5);
        for (const QImage& frame : frames) {
            gif.add(frame);
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("corners.gif"));
        // An empty string back from write means the file was written.
        QCOMPARE(gif.write(path, nullptr), QString());

        QImageReader reader(path);
        // All five frames come back, including frame 3, which is identical to the frame before it.
        QCOMPARE(reader.imageCount(), 5);
        std::vector<QImage> read;
        while (reader.canRead()) {
            read.push_back(reader.read());
        }
        QCOMPARE(read.size(), size_t(5));
        const QColor navy(0, 0, 128);
        const QColor white(Qt::white);
        const QColor red(Qt::red);
        const QColor green(Qt::green);
        struct Expected {
            int frame;
            QPoint at;
            QColor colour;
        };
        // Some checks: frame 2 at 4,4 must be white because the removed top-left square uncovers
        // the white stripe in column 4; 209,102 lies in the gap between the middle squares
        // (200–205 and 212–217) and must keep its stripe; in frame 4 the removed corner and
        // right-hand red square show stripes again.
        const Expected table[] = {
            {0, {1, 1}, navy},    {0, {477, 357}, white}, {0, {240, 180}, navy},  {0, {209, 102}, white},
            {1, {1, 1}, red},     {1, {477, 357}, green}, {1, {240, 180}, navy},  {1, {4, 102}, white},
            {2, {1, 1}, navy},    {2, {4, 4}, white},     {2, {477, 357}, green}, {2, {202, 102}, red},
            {2, {209, 102}, white}, {2, {214, 102}, red}, {2, {240, 102}, navy},  {3, {477, 357}, green},
            {3, {202, 102}, red}, {4, {477, 357}, white}, {4, {202, 102}, green}, {4, {214, 102}, white},
            {4, {209, 102}, white}, {4, {475, 357}, navy},
        };
        for (const Expected& expected : table) {
            const QImage& frame = read[static_cast<size_t>(expected.frame)];
            QCOMPARE(frame.size(), QSize(480, 360));
            // On failure the message gives the frame, the point and the colour actually read.
            QVERIFY2(QColor(frame.pixel(expected.at)) == expected.colour,
                     qPrintable(QStringLiteral("frame %1 at %2,%3: %4")
                                    .arg(expected.frame)
                                    .arg(expected.at.x())
                                    .arg(expected.at.y())
                                    .arg(QColor(frame.pixel(expected.at)).name())));
        }
    }

    void the_record_button_writes_a_numbered_gif() {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("mine.ovk"));
        QVERIFY(write_file(program, "/being/\n/bot/a/txt/\"A\"/x=0/y=0"));
        auto window = open_window();
        QVERIFY(window->_load_ovk(program));
        QSignalSpy finished(window->keep_tools->recorder(), &StageRecorder::finished);
        // The first toggle starts recording and shows the mark; the second, 300 ms later, stops it
        // and hides the mark.
        window->keep_tools->toggle_recording();
        QVERIFY(window->keep_tools->recording_mark()->isVisibleTo(window.get()));
        QTest::qWait(300);
        window->keep_tools->toggle_recording();
        QVERIFY(!window->keep_tools->recording_mark()->isVisibleTo(window.get()));
        QVERIFY(QTest::qWaitFor([&] { return finished.count() == 1; }, ENCODE_TIMEOUT_MS));
        const QString gif = dir.filePath(QStringLiteral("mine-1.gif"));
        // The first argument of finished is the path, numbered beside the program like the
        // pictures.
        QCOMPARE(finished[0][0].toString(), gif);
        QVERIFY(QImageReader(gif).imageCount() >= 1);
        QCOMPARE(window->output->lines().last(), QStringLiteral("🎞️ 动图已保存到 %1").arg(gif));
    }

    void a_share_package_takes_what_the_program_names() {
        QTemporaryDir root;
        const QString game = root.filePath(QStringLiteral("game"));
        const QString program = game + QStringLiteral("/game.ovk");
        // The program names libraries, pictures and sounds in several spellings, including a name
        // leaving the folder, an absolute path, a missing file and a repeated sound.
        const QByteArray text = "/being/\n"
                                "import sm\n"
                                "import mylib\n"
                                "import nolib\n"
                                "/bot/a/txt/\"A\"/x=0/y=0/img=\"cat.png\"\n"
                                "按钮 b \"B\" x=0 y=0 图=\"pics/dog.png\"\n"
                                "/bot/c/txt/\"C\"/IMG = \"../outside.png\"\n"
                                "/bot/d/txt/\"D\"/img=/etc/hostname\n"
                                "/m/\"song.mp3\"/m/\n"
                                "/m/\"missing.mp3\"/m/\n"
                                "/m/\"song.mp3\"/m/\n";
        QVERIFY(write_file(program, text));
        // Only these files exist; nothing is written for sm, nolib or missing.mp3.
        for (const QString& name : {"game/cat.png", "game/pics/dog.png", "game/song.mp3", "outside.png", "lib/mylib.py"}) {
            QVERIFY(write_file(root.filePath(name), "x"));
        }
        QStringList entries;
        // share_files gets the program's path, its text and the project root; each result pairs an
        // entry name inside the package with a file on disk.
        for (const ShareFile& file : share_files(program, QString::fromUtf8(text), root.path())) {
            entries << file.entry;
            // Every listed file must exist on disk.
            QVERIFY(QFileInfo(file.disk_path).isFile());
        }
        // Entries follow first mention, the program first; the repeated song is listed once,
        // neither ../outside.png nor /etc/hostname is taken although outside.png exists, and the
        // library keeps its lib/ prefix relative to the project root.
        QCOMPARE(entries, (QStringList{"game.ovk", "cat.png", "pics/dog.png", "song.mp3", "lib/mylib.py"}));
    }

    void a_package_unpacks_into_a_new_folder_and_opens() {
        QTemporaryDir root;
        const QString program = root.filePath(QStringLiteral("game/game.ovk"));
        QVERIFY(write_file(program, "/being/\n/bot/a/txt/\"A\"/x=0/y=0/img=cat.png"));
        QVERIFY(write_file(root.filePath(QStringLiteral("game/cat.png")), "picture"));
        auto window = open_window();
        window->_project_frame->set_project_root(root.path());
        QVERIFY(window->_load_ovk(program));
        // The package is numbered beside the program, as game-分享-1.zip.
        const QString zip = window->keep_tools->make_share_package();
        QCOMPARE(zip, root.filePath(QStringLiteral("game/game-分享-1.zip")));
        QVERIFY(window->keep_tools->open_share_package(zip));
        // Unpacking makes a folder named after the zip in the project root, not beside the zip,
        // then opens the program inside it.
        const QString unpacked = root.filePath(QStringLiteral("game-分享-1"));
        QCOMPARE(read_file(unpacked + "/cat.png"), QByteArray("picture"));
        QCOMPARE(window->current_file, unpacked + "/game.ovk");
        // A second unpack never writes into the first folder.
        QVERIFY(window->keep_tools->open_share_package(zip));
        // The second unpack gets the next free name, with -2 appended.
        QCOMPARE(window->current_file, unpacked + "-2/game.ovk");
    }

    void unsafe_names_are_refused_with_nothing_written_data() {
        QTest::addColumn<QStringList>("names");
        // Each row holds one refused name among ordinary ones; in the drive row it comes first, so
        // refusal doesn't depend on its place.
        QTest::addRow("parent folder") << QStringList{"game.ovk", "../evil.txt"};
        QTest::addRow("deeper parent") << QStringList{"game.ovk", "a/../../evil.txt"};
        QTest::addRow("absolute") << QStringList{"game.ovk", "/tmp/evil.txt"};
        QTest::addRow("drive") << QStringList{"C:/evil.txt", "game.ovk"};
        QTest::addRow("backslashes") << QStringList{"game.ovk", "..\\evil.txt"};
    }
    void unsafe_names_are_refused_with_nothing_written() {
        QFETCH(QStringList, names);
        QTemporaryDir outer;
        const QString root = outer.filePath(QStringLiteral("project"));
        QVERIFY(QDir().mkpath(root));
        const QString zip = outer.filePath(QStringLiteral("bad.zip"));
        QVERIFY(write_zip(zip, names));
        // Snapshot of the outer folder, which holds the project folder and the zip, to prove
        // nothing new appears beside the project.
        const QStringList before = QDir(outer.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const UnpackedShare result = unpack_share_package(zip, root);
        // A refused package gives no folder and an error naming the reason.
        QVERIFY(result.folder.isEmpty());
        QVERIFY2(result.error.contains(QStringLiteral("不安全的文件名")), qPrintable(result.error));
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
        QCOMPARE(QDir(outer.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        // The absolute-path row must not have written to /tmp either.
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/evil.txt")));
    }

    void the_window_tells_why_a_package_was_refused() {
        QTemporaryDir outer;
        const QString zip = outer.filePath(QStringLiteral("bad.zip"));
        QVERIFY(write_zip(zip, {"game.ovk", "../evil.txt"}));
        auto window = open_window();
        window->_project_frame->set_project_root(outer.path());
        QVERIFY(!window->keep_tools->open_share_package(zip));
        // The console's last line quotes the refused name and says nothing was unpacked.
        QCOMPARE(window->output->lines().last(),
                 QStringLiteral("⚠️ 分享包里有不安全的文件名「../evil.txt」，为了安全没有解开任何文件"));
    }

private:
    TempSettings _settings;
};

QTEST_MAIN(TestKeepShare)
#include "tst_keep_share.moc"
