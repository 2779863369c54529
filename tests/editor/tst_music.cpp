// Music: the service's commands against a recording device (search order, volume and
// speed numbers, the missing-file note), the device playing a real file through Qt
// Multimedia, and a program's music statements reaching both from a run.

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtEndian>
#include <QtTest>
#include <cmath>
#include <memory>

#include "code/CodeEditor.h"
#include "run/Console.h"
#include "host/MusicDevice.h"
#include "host/MusicService.h"
#include "run/RunController.h"
#include "temp_settings.h"
#include "window/VOKEditor.h"

namespace {

// RUN_TIMEOUT_MS bounds each wait for the runner to go idle, and PLAY_TIMEOUT_MS bounds each wait
// for the media backend to start playing or move its position.
constexpr int RUN_TIMEOUT_MS = 20000;
constexpr int PLAY_TIMEOUT_MS = 10000;

void write_file(const QString& path, const QByteArray& bytes) {
    // Parent folders are made first, so paths such as game/main.ovk work inside a fresh temporary
    // folder. The QFile closes when it goes out of scope, so the bytes are written before any
    // reader opens the file.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed open records the test failure but returns only from this helper; the calling test
    // carries on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Two seconds of a 440 Hz tone, 16-bit mono PCM at 22050 Hz, as a WAV file.
QByteArray tone_wav() {
    constexpr int rate = 22050;
    constexpr int samples = rate * 2;
    // 44100 samples of 2 bytes each give 88200 bytes of PCM. The amplitude of 8000 stays well
    // inside the qint16 range.
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const auto value = static_cast<qint16>(8000 * std::sin(2 * M_PI * 440 * i / rate));
        qToLittleEndian(value, pcm.data() + 2 * i);
    }
    QByteArray wav;
    auto u32 = [&wav](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
    auto u16 = [&wav](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
    wav += "RIFF";
    // The RIFF size counts everything after this field: 4 bytes for WAVE, 24 for the fmt chunk
    // with its header, and 8 for the data header, plus the samples. That is 36 + 88200 = 88236.
    u32(36 + pcm.size());
    wav += "WAVEfmt ";
    // The fmt chunk body is 16 bytes for plain PCM.
    u32(16);
    u16(1);         // PCM
    u16(1);         // mono
    u32(rate);
    u32(rate * 2);  // bytes per second
    u16(2);         // bytes per frame
    u16(16);        // bits per sample
    wav += "data";
    u32(pcm.size());
    return wav + pcm;
}

vok::MusicData play_data(const std::string& file) {
    // Sets only the file, leaving value empty, as a play statement gives it.
    vok::MusicData data;
    data.file = file;
    return data;
}

vok::MusicData value_data(std::optional<vok::Value> value) {
    // Sets only the value; an empty optional stands for a statement that gives no number.
    vok::MusicData data;
    data.value = std::move(value);
    return data;
}

// The service with a device that only records what it is told.
struct Recording {
    // The two lists are declared before service, so they are built before it and destroyed after
    // it. The callbacks it holds therefore never append to a list that is gone.
    QStringList commands;
    QStringList notes;
    MusicService service;

    // app_dir becomes the service's application folder, which search_order shows is the second
    // place searched.
    explicit Recording(const QString& app_dir)
        : service([this](const QString& command) { commands << command; },
                  [this](const QString& note) { notes << note; }, app_dir) {}
};

}  // namespace

class TestMusic : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void volume_and_speed_data();
    void volume_and_speed();
    void search_order_data();
    void search_order();
    void missing_file_leaves_music_alone();
    void device_plays_a_wav();
    void device_ignores_commands_without_a_file();
    void program_plays_and_notes();
    void program_plays_an_mp3();

private:
    TempSettings _settings;
    // Holds tone.wav and the game and mp3 project folders made by later tests. QTemporaryDir
    // removes all of it when the test object goes.
    QTemporaryDir _dir;
    QString _wav;
};

void TestMusic::initTestCase() {
    // Runs once before any test; the tone it writes is shared by the device tests and the program
    // tests.
    _wav = _dir.filePath("tone.wav");
    write_file(_wav, tone_wav());
}

void TestMusic::volume_and_speed_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QVariant>("value");  // invalid: no value given
    QTest::addColumn<QStringList>("sent");

    const QString volume = QStringLiteral("volume");
    const QString speed = QStringLiteral("speed");
    // Volume numbers are the value times ten, clamped to 0..1000: 37 gives 370, 150 is held at
    // 1000 and -5 at 0. A missing value means full volume, 1000.
    QTest::addRow("volume 150 clamped") << volume << QVariant(150) << QStringList{"setaudio vok_mus volume to 1000"};
    QTest::addRow("volume 37") << volume << QVariant(37) << QStringList{"setaudio vok_mus volume to 370"};
    QTest::addRow("volume 0") << volume << QVariant(0) << QStringList{"setaudio vok_mus volume to 0"};
    QTest::addRow("volume below 0") << volume << QVariant(-5) << QStringList{"setaudio vok_mus volume to 0"};
    QTest::addRow("volume missing") << volume << QVariant() << QStringList{"setaudio vok_mus volume to 1000"};
    // A speed of zero or less sends no command at all.
    QTest::addRow("speed 0 sends nothing") << speed << QVariant(0.0) << QStringList{};
    QTest::addRow("speed below 0") << speed << QVariant(-1.0) << QStringList{};
    // Speed numbers are the value times a thousand, truncated rather than rounded: 0.0019 gives
    // 1.9, which becomes 1. An Int value such as 2 is accepted too, and a missing value means
    // 1000.
    QTest::addRow("speed 1.5") << speed << QVariant(1.5) << QStringList{"set vok_mus speed to 1500"};
    QTest::addRow("speed truncated") << speed << QVariant(0.0019) << QStringList{"set vok_mus speed to 1"};
    QTest::addRow("speed 2 whole") << speed << QVariant(2) << QStringList{"set vok_mus speed to 2000"};
    QTest::addRow("speed missing") << speed << QVariant() << QStringList{"set vok_mus speed to 1000"};
    // The die action pauses rather than closing; an unknown action sends nothing.
    QTest::addRow("die pauses") << "die" << QVariant() << QStringList{"pause vok_mus"};
    QTest::addRow("unknown action") << "louder" << QVariant(3) << QStringList{};
}

void TestMusic::volume_and_speed() {
    QFETCH(QString, action);
    QFETCH(QVariant, value);
    QFETCH(QStringList, sent);
    std::optional<vok::Value> given;
    // The QVariant's type decides the vok::Value kind, Int or double. An invalid QVariant leaves
    // given empty, which is the missing-value case.
    if (value.typeId() == QMetaType::Int) {
        given = vok::Value{vok::Int{value.toInt()}};
    } else if (value.typeId() == QMetaType::Double) {
        given = vok::Value{value.toDouble()};
    }
    Recording device(_dir.path());
    device.service._play_music(action.toStdString(), value_data(given));
    QCOMPARE(device.commands, sent);
    // None of these actions ever writes a note; notes come only from play.
    QVERIFY(device.notes.isEmpty());
}

void TestMusic::search_order_data() {
    QTest::addColumn<QStringList>("present");  // where copies of song.wav lie
    QTest::addColumn<QString>("found");        // which one plays

    // The search order is: the folder of the file passed to set_current_file, then the application
    // folder, then the name as given, relative to the current directory.
    QTest::addRow("beside the open file first") << QStringList{"project", "app", "cwd"} << "project";
    QTest::addRow("application folder next") << QStringList{"app", "cwd"} << "app";
    QTest::addRow("the name as given last") << QStringList{"cwd"} << "cwd";
}

void TestMusic::search_order() {
    QFETCH(QStringList, present);
    QFETCH(QString, found);
    QTemporaryDir root;
    for (const QString& place : present) {
        // Four bytes of RIFF are enough, since the recording device only logs commands and never
        // decodes the file.
        write_file(root.filePath(place + "/song.wav"), "RIFF");
    }
    write_file(root.filePath("project/main.ovk"), "/being/");
    QDir().mkpath(root.filePath("cwd"));
    const QString old_cwd = QDir::currentPath();
    // The current directory is process-wide. It is restored on the next line but one, before any
    // check that could end the test early.
    QDir::setCurrent(root.filePath("cwd"));

    Recording device(root.filePath("app"));
    device.service.set_current_file(root.filePath("project/main.ovk"));
    device.service._play_music("play", play_data("song.wav"));
    QDir::setCurrent(old_cwd);
    // A found file gives close, then open with the quoted absolute path, then play, in that order.
    QCOMPARE(device.commands, (QStringList{"close vok_mus",
                                           QStringLiteral("open \"%1\" alias vok_mus").arg(root.filePath(found + "/song.wav")),
                                           "play vok_mus"}));
    QVERIFY(device.notes.isEmpty());
}

void TestMusic::missing_file_leaves_music_alone() {
    Recording device(_dir.path());
    device.service._play_music("play", play_data("tone.wav"));
    // tone.wav is found in the application folder, _dir, giving close, open and play.
    QCOMPARE(device.commands.size(), 3);
    device.commands.clear();
    device.service._play_music("play", play_data("没有.mp3"));
    // An empty name sends no commands and, unlike a missing file, adds no note, so notes holds
    // only one entry.
    device.service._play_music("play", play_data(""));
    // Not a single command: what plays goes on.
    QCOMPARE(device.commands, QStringList{});
    QCOMPARE(device.notes, QStringList{"🔊 找不到音乐文件: 没有.mp3（放在 .ovk 同目录或 VOK 目录）"});
    // An absolute name is itself.
    device.service._play_music("play", play_data(_wav.toStdString()));
    // Index 1 is the open command, which carries the absolute path exactly as given.
    QCOMPARE(device.commands.at(1), QStringLiteral("open \"%1\" alias vok_mus").arg(_wav));
}

void TestMusic::device_plays_a_wav() {
    MusicDevice device;
    device.command(QStringLiteral("close vok_mus"));
    device.command(QStringLiteral("open \"%1\" alias vok_mus").arg(_wav));
    // The device reads volume per mille and speed per mille, so 250 becomes 0.25 and 1500 becomes
    // a rate of 1.5.
    device.command(QStringLiteral("setaudio vok_mus volume to 250"));
    device.command(QStringLiteral("set vok_mus speed to 1500"));
    device.command(QStringLiteral("play vok_mus"));
    QVERIFY(device.player() != nullptr);
    QCOMPARE(device.player()->source(), QUrl::fromLocalFile(_wav));
    QCOMPARE(device.audio_output()->volume(), 0.25F);
    QCOMPARE(device.player()->playbackRate(), 1.5);
    // The backend reaches the playing state asynchronously, hence the retrying comparison. A
    // position above zero then shows that audio is actually advancing.
    QTRY_COMPARE_WITH_TIMEOUT(device.player()->playbackState(), QMediaPlayer::PlayingState, PLAY_TIMEOUT_MS);
    QCOMPARE(device.player()->error(), QMediaPlayer::NoError);
    QTRY_VERIFY_WITH_TIMEOUT(device.player()->position() > 0, PLAY_TIMEOUT_MS);

    device.command(QStringLiteral("pause vok_mus"));
    QTRY_COMPARE(device.player()->playbackState(), QMediaPlayer::PausedState);
    // A new file starts at full volume and normal speed.
    device.command(QStringLiteral("close vok_mus"));
    QCOMPARE(device.player()->playbackState(), QMediaPlayer::StoppedState);
    device.command(QStringLiteral("open \"%1\" alias vok_mus").arg(_wav));
    QCOMPARE(device.audio_output()->volume(), 1.0F);
    QCOMPARE(device.player()->playbackRate(), 1.0);
}

// Before any file is open, every command is ignored, including an open without a quoted path and
// an unknown command, and no player is ever made.
void TestMusic::device_ignores_commands_without_a_file() {
    MusicDevice device;
    for (const char* command : {"setaudio vok_mus volume to 500", "set vok_mus speed to 2000", "play vok_mus",
                                "pause vok_mus", "close vok_mus", "open vok_mus", "stop everything"}) {
        device.command(QString::fromUtf8(command));
    }
    QVERIFY(!device.is_open());
    QCOMPARE(device.player(), nullptr);
}

void TestMusic::program_plays_and_notes() {
    write_file(_dir.filePath("game/main.ovk"), "/being/");
    QFile::copy(_wav, _dir.filePath("game/beep.wav"));
    VOKEditor window;
    // Waits for the runner to be idle before loading the project, so the run below is the only one
    // in progress.
    QVERIFY(QTest::qWaitFor([&] { return !window.runner->running(); }, RUN_TIMEOUT_MS));
    QVERIFY(window._load_ovk(_dir.filePath("game/main.ovk")));
    // The program plays beep.wav, found beside main.ovk, and sets the volume to 40, which the
    // device receives as 0.4.
    window.editor->set_program_text(QStringLiteral("/being/\n/m/\"beep.wav\"/m/\n/m/v=40/m/\nprint(\"放了\")"));
    window.run_code();
    QVERIFY(QTest::qWaitFor([&] { return !window.runner->running(); }, RUN_TIMEOUT_MS));
    // The device belongs to the runner and outlives the run, so the music still plays after the
    // program has finished.
    MusicDevice* device = window.runner->music_device();
    QVERIFY(device->player() != nullptr);
    QCOMPARE(device->player()->source(), QUrl::fromLocalFile(_dir.filePath("game/beep.wav")));
    QCOMPARE(device->audio_output()->volume(), 0.4F);
    QTRY_COMPARE_WITH_TIMEOUT(device->player()->playbackState(), QMediaPlayer::PlayingState, PLAY_TIMEOUT_MS);

    // A file found nowhere: the note in the error colour, and the tone plays on.
    window.editor->set_program_text(QStringLiteral("/being/\n/m/\"无.mp3\"/m/\nprint(\"还在\")"));
    window.run_code();
    QVERIFY(QTest::qWaitFor([&] { return !window.runner->running(); }, RUN_TIMEOUT_MS));
    const QString note = QStringLiteral("🔊 找不到音乐文件: 无.mp3（放在 .ovk 同目录或 VOK 目录）");
    const QStringList lines = window.output->lines();
    QVERIFY2(lines.indexOf(note) == 1 && lines.indexOf(QStringLiteral("还在")) == 2, qPrintable(lines.join('|')));
    // The cursor moves one character into block 1 because charFormat reports the format of the
    // character before the cursor, here the note's first character.
    QTextCursor cursor(window.output->document()->findBlockByNumber(1));
    cursor.movePosition(QTextCursor::NextCharacter);
    QCOMPARE(cursor.charFormat().foreground().color(), QColor("#f44747"));
    // The failed play sent no commands, so the earlier source is still loaded and playing.
    QCOMPARE(device->player()->source(), QUrl::fromLocalFile(_dir.filePath("game/beep.wav")));
    QCOMPARE(device->player()->playbackState(), QMediaPlayer::PlayingState);
}

// MP3 is the format the music statements name: made from the tone by lame, it plays
// through the same service and device a program's statement reaches.
void TestMusic::program_plays_an_mp3() {
    const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
    // Without lame no MP3 can be made, so the test is skipped rather than failed.
    if (lame.isEmpty()) {
        QSKIP("lame (Debian package lame) is not installed, so no MP3 can be made to play");
    }
    const QString mp3 = _dir.filePath("mp3/tone.mp3");
    write_file(_dir.filePath("mp3/main.ovk"), "/being/");
    QProcess encode;
    // --quiet suppresses lame's progress output. The encoder is given up to a minute to finish.
    encode.start(lame, {QStringLiteral("--quiet"), _wav, mp3});
    QVERIFY(encode.waitForFinished(60000));
    QCOMPARE(encode.exitCode(), 0);
    // More than 1000 bytes shows that lame actually wrote audio, not just an empty or header-only
    // file.
    QVERIFY(QFileInfo(mp3).size() > 1000);

    VOKEditor window;
    QVERIFY(QTest::qWaitFor([&] { return !window.runner->running(); }, RUN_TIMEOUT_MS));
    QVERIFY(window._load_ovk(_dir.filePath("mp3/main.ovk")));
    window.editor->set_program_text(QStringLiteral("/being/\n/m/\"tone.mp3\"/m/"));
    window.run_code();
    QVERIFY(QTest::qWaitFor([&] { return !window.runner->running(); }, RUN_TIMEOUT_MS));
    MusicDevice* device = window.runner->music_device();
    QVERIFY(device->player() != nullptr);
    QCOMPARE(device->player()->source(), QUrl::fromLocalFile(mp3));
    QTRY_COMPARE_WITH_TIMEOUT(device->player()->playbackState(), QMediaPlayer::PlayingState, PLAY_TIMEOUT_MS);
    QCOMPARE(device->player()->error(), QMediaPlayer::NoError);
    // Decoded and moving, and as long as the two-second tone it was made from.
    QTRY_VERIFY_WITH_TIMEOUT(device->player()->position() > 0, PLAY_TIMEOUT_MS);
    // Allows half a second either way around the two-second source, so encoder padding at the ends
    // does not fail the check. The message reports the measured duration.
    QTRY_VERIFY2(device->player()->duration() > 1500 && device->player()->duration() < 2500,
                 qPrintable(QString::number(device->player()->duration())));
}

// QTEST_MAIN creates an application object, which the editor window's widgets and the media player
// need.
QTEST_MAIN(TestMusic)
#include "tst_music.moc"
