// The update check, the download and the start of the installer, against a local HTTPS
// server with a certificate made for this run and trusted by these tests only; and the
// release-notes window.

#include <QDeadlineTimer>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>

#include "run/RunController.h"
#include "temp_settings.h"
#include "update/UpdateChecker.h"
#include "update/UpdateWindows.h"
#include "window/VOKEditor.h"
#include "ed25519_test_key.h"

namespace {

constexpr int SERVER_START_MS = 10000;
constexpr int WINDOW_WAIT_MS = 8000;

// 200000 bytes, of which the server sends 131072 and holds the rest until released:
// 65 percent.
constexpr int INSTALLER_SIZE = 200000;
constexpr qint64 HELD_AT = 131072;
// Appended after '?' to a served path to make the server hold the file after HELD_AT bytes; the
// number here and HELD_AT must change together.
const QByteArray PAUSED = "pause=131072";
// The largest installer these tests accept, lowered from the build's limit so that an
// endless download is cut early.
constexpr qint64 TEST_LIMIT = 262144;

// Returns the first visible top-level widget whose title matches exactly, or null. A window that
// has been closed but not yet deleted is not visible, so it is never found here.
QWidget* window_titled(const QString& title) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == title) {
            return widget;
        }
    }
    return nullptr;
}

// Null both when no visible window has that title and when the window with it is not a
// QMessageBox, because qobject_cast returns null on a type mismatch.
QMessageBox* box_titled(const QString& title) {
    return qobject_cast<QMessageBox*>(window_titled(title));
}

// Searches the whole child tree of the window for the first push button with exactly this text;
// null if none has it.
QPushButton* button_in(QWidget* window, const QString& text) {
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// Labels are told apart by how their text starts, such as the heading's emoji or the
// current-version words; returns an empty string when no label matches.
QString label_starting(QWidget* window, const QString& start) {
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->text().startsWith(start)) {
            return label->text();
        }
    }
    return QString();
}

// An unreadable or missing file reads as empty bytes, so polling a record that the installer has
// not written yet just reads as not finished.
QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestUpdate : public QObject {
    Q_OBJECT

private:
    // Settings used by the windows under test, held for as long as the test object lives.
    TempSettings _settings;
    // One temporary folder for the whole run: the served files, the downloads folder, the
    // certificate and key, the request log and the installers' record files.
    QTemporaryDir _dir;
    // Folder the local server serves files from; serve() writes into it.
    QString _root;
    // Folder that TMPDIR points to, where downloads named vok_update_* are written.
    QString _tmp;
    // The Python HTTPS server, running from initTestCase until cleanupTestCase.
    QProcess _server;
    // Port the server printed as its first line of output.
    int _port = 0;
    // A port that was bound once and then freed, so connections to it are refused.
    int _closed_port = 0;
    // The run's self-signed certificate. The checker gets it as an extra CA so that handshakes
    // with the local server succeed; check_failure clears it to test a server that is not trusted.
    QList<QSslCertificate> _trusted;
    // Key pair: its public half goes into the checker, its private half signs the installers that
    // serve_signed puts up.
    TestSigningKey _key;
    // Parent of each test's UpdateWindows. Tests read its visibility to see whether an installer
    // was started, because it is hidden after a start.
    std::unique_ptr<QWidget> _main_window;
    // Not owned here: deleted together with _main_window through the Qt parent.
    UpdateWindows* _updates = nullptr;

    QString url(const QString& path) const { return QStringLiteral("https://127.0.0.1:%1/%2").arg(_port).arg(path); }

    // Creates or overwrites a served file. A failed QVERIFY returns only from this helper, not
    // from the calling test.
    void serve(const QString& name, const QByteArray& bytes) {
        QFile file(_root + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // An installer that writes how it was started into `record`, padded to `size` bytes.
    QByteArray installer(const QString& record, int size = 0) const {
        // Shell script that writes three lines to record: the argument count, the first argument
        // and its working folder. The closing newline of the last line tells pollers the record is
        // complete.
        QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" \"$PWD\" > '" + record.toUtf8() + "'\nexit 0\n";
        // Padding is a shell comment line: '#' followed by size minus script length minus one 'x'
        // characters, so the total is exactly size bytes. A size below the script's length leaves
        // the script as it is.
        if (script.size() < size) {
            script += '#' + QByteArray(size - script.size() - 1, 'x');
        }
        return script;
    }

    // Serves `bytes` as `name` with its good signature beside it.
    void serve_signed(const QString& name, const QByteArray& bytes) {
        // The signature is served at the installer's address plus .sig, which the request log
        // shows the checker fetching right after the installer.
        serve(name, bytes);
        serve(name + QStringLiteral(".sig"), _key.sign(bytes));
    }

    QStringList downloads_left() const {
        // A download is recognised only by its vok_update_ prefix in _tmp; an empty list after a
        // test means the download was deleted.
        return QDir(_tmp).entryList({QStringLiteral("vok_update_*")}, QDir::Files);
    }

    // Lets the server send the rest of a held file.
    void release() { serve(QStringLiteral("release"), QByteArray()); }

    // Releases a file held for a download that has already stopped, and waits until the
    // server has seen it, so it cannot release a later test's file.
    void release_abandoned() {
        // Writes an empty file named release into the served folder.
        release();
        // The release file's disappearance is the only sign that the server has acted on it.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(_root + QStringLiteral("/release")), WINDOW_WAIT_MS);
    }

    // Clears the request log, so later contains() checks see only this test's requests.
    void forget_requests() { QFile::remove(_dir.filePath(QStringLiteral("requests.log"))); }

    // The size of the one download in the temporary folder (-1 without one).
    qint64 downloaded_size() const {
        // Gives -1 when there is no download and also when there are two or more, so a leftover
        // file can never satisfy a comparison with HELD_AT.
        const QStringList names = downloads_left();
        return names.size() == 1 ? QFileInfo(_tmp + u'/' + names.constFirst()).size() : -1;
    }

    QStringList requests() const {
        // Each log line is a requested path and the client name joined by a tab. Empty lines are
        // dropped, and a missing log gives an empty list.
        return QString::fromUtf8(read_all(_dir.filePath(QStringLiteral("requests.log")))).split(u'\n', Qt::SkipEmptyParts);
    }

    QString last_request() const {
        const QStringList log = requests();
        // Empty when nothing has been logged yet.
        return log.isEmpty() ? QString() : log.constLast();
    }

    // Counts visible top-level windows; 1 means only the main window is showing.
    static int visible_windows() {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            count += widget->isVisible() ? 1 : 0;
        }
        return count;
    }

    // Waits until every check and download thread has ended and what they posted has arrived.
    void settle() {
        // workers_alive is static and counts threads from every checker. Zero means no thread can
        // post any more results.
        QTRY_COMPARE_WITH_TIMEOUT(UpdateChecker::workers_alive(), 0, WINDOW_WAIT_MS);
        // The first pass delivers what the workers posted; the second handles events that the
        // first pass's handlers queued in turn.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        _root = _dir.filePath(QStringLiteral("served"));
        _tmp = _dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(_root));
        QVERIFY(QDir().mkpath(_tmp));
        // Downloads go into the test's own temporary folder.
        qputenv("TMPDIR", _tmp.toUtf8());

        const QString cert = _dir.filePath(QStringLiteral("cert.pem"));
        const QString key = _dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        // Self-signed P-256 certificate valid for one day. The IP address is given as a subject
        // alternative name because host checking matches the address against the SAN. -nodes
        // leaves the key unencrypted so the server can load it without a passphrase.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"),
                       QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        // waitForFinished returns false both on timeout and when openssl could not be started.
        QVERIFY(openssl.waitForFinished(SERVER_START_MS));
        QCOMPARE(openssl.exitCode(), 0);
        // Reads the PEM file; exactly one certificate is expected in it.
        _trusted = QSslCertificate::fromPath(cert);
        QCOMPARE(_trusted.size(), 1);

        // Server arguments: the served folder, the certificate, the key and the request log path.
        // VOK_TEST_SOURCE_DIR is a macro naming the folder of the test sources.
        _server.start(QStringLiteral("python3"), {QStringLiteral(VOK_TEST_SOURCE_DIR "/update_server.py"), _root, cert,
                                                  key, _dir.filePath(QStringLiteral("requests.log"))});
        QVERIFY(_server.waitForStarted(SERVER_START_MS));
        // Waits for a whole line, so a port number is never read while it is only partly written.
        QTRY_VERIFY_WITH_TIMEOUT(_server.canReadLine(), SERVER_START_MS);
        // Parses the first line of output as the port number.
        _port = _server.readLine().trimmed().toInt();
        QVERIFY(_port > 0);

        // A port on which nothing listens, for the server that is down.
        QTcpServer probe;
        // Listening without a port number lets the system choose a free one; closing the probe
        // frees it, so connections to it are refused.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        _closed_port = probe.serverPort();
        probe.close();
    }

    void cleanupTestCase() {
        // Kills the server outright, then waits for it so the process is reaped.
        _server.kill();
        _server.waitForFinished();
    }

    // Each test gets a fresh main window and UpdateWindows, so a cleared key or certificate list
    // from an earlier test never carries over.
    void init() {
        _main_window = std::make_unique<QWidget>();
        _main_window->setWindowTitle(QStringLiteral("main window"));
        _main_window->show();
        // Parented to the main window, so it is deleted together with it in cleanup.
        _updates = new UpdateWindows(_main_window.get());
        UpdateChecker* checker = _updates->checker();
        // Points the check at the local server; single tests may overwrite it.
        checker->update_url = url(QStringLiteral("version.json"));
        checker->public_key = _key.public_key();
        checker->extra_ca_certificates = _trusted;
        // Caps installers at 262144 bytes. installer_size_is_bounded shows that a larger limit set
        // later does not raise this one.
        checker->limit_installer_size(TEST_LIMIT);
    }

    void cleanup() {
        // Threads are drained first, so no result can arrive after the windows below have been
        // closed.
        settle();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Every other top-level window is closed: offers, message boxes, progress and release
            // notes.
            if (widget != _main_window.get()) {
                widget->close();
            }
        }
        _main_window.reset();
        // Runs pending deleteLater deletions now, before the next test builds its own windows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Removes any download that a failing test left behind, so the next test's downloads_left
        // starts empty.
        for (const QString& name : downloads_left()) {
            QFile::remove(_tmp + u'/' + name);
        }
    }

    // Columns: the served path, the document body, manual or automatic check, the expected offer
    // heading and notes (an empty heading means no offer), and the expected box title and text (an
    // empty title means no box).
    void check_outcome_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("box_title");
        QTest::addColumn<QString>("box_text");
        const QString doc = QStringLiteral("version.json");
        const QString newer = QStringLiteral("🎉 发现新版本 v1.10");
        // Versions compare part by part as numbers: 1.10 is above 1.2 because 10 > 2, where a text
        // comparison would put it below. The current version is 1.2, as the "当前版本" label check
        // shows.
        QTest::addRow("1.10 is newer than 1.2")
            << doc << QByteArray("{\"version\": \"1.10\", \"changelog\": \"修复了按钮\", \"setup_url\": \"\"}") << true << newer
            << QStringLiteral("修复了按钮") << QString() << QString();
        // An extra trailing zero makes a version newer here: 1.2.0 is offered over 1.2.
        QTest::addRow("1.2.0 is newer than 1.2")
            << doc << QByteArray("{\"version\": \"1.2.0\", \"changelog\": \"小修\"}") << true
            << QStringLiteral("🎉 发现新版本 v1.2.0") << QStringLiteral("小修") << QString() << QString();
        // A version given as a JSON number is shown as it reads, as v2.
        QTest::addRow("a number as version")
            << doc << QByteArray("{\"version\": 2, \"changelog\": \"大版本\"}") << true << QStringLiteral("🎉 发现新版本 v2")
            << QStringLiteral("大版本") << QString() << QString();
        // When the changelog is missing, the notes show a placeholder text instead.
        QTest::addRow("no changelog") << doc << QByteArray("{\"version\": \"1.10\"}") << true << newer
                                      << QStringLiteral("（无更新说明）") << QString() << QString();
        QTest::addRow("automatic check offers too")
            << doc << QByteArray("{\"version\": \"1.10\", \"changelog\": \"修复了按钮\"}") << false << newer
            << QStringLiteral("修复了按钮") << QString() << QString();
        // The server answers moved.json with a redirect to the address in its query; a target that
        // is also HTTPS is followed.
        QTest::addRow("redirect to HTTPS is followed")
            << QStringLiteral("moved.json?redirect=%1").arg(url(doc))
            << QByteArray("{\"version\": \"1.10\", \"changelog\": \"修复了按钮\"}") << true << newer
            << QStringLiteral("修复了按钮") << QString() << QString();
        // A version without digits never outranks the current one, so a manual check reports that
        // the editor is up to date.
        QTest::addRow("letters are never newer, manual")
            << doc << QByteArray("{\"version\": \"abc\"}") << true << QString() << QString()
            << QStringLiteral("VOK 更新") << QStringLiteral("已是最新版本 v1.2");
        QTest::addRow("same version, manual") << doc << QByteArray("{\"version\": \"1.2\"}") << true << QString()
                                              << QString() << QStringLiteral("VOK 更新")
                                              << QStringLiteral("已是最新版本 v1.2");
        QTest::addRow("no version, manual") << doc << QByteArray("{\"changelog\": \"?\"}") << true << QString()
                                            << QString() << QStringLiteral("VOK 更新")
                                            << QStringLiteral("已是最新版本 v1.2");
        // An automatic check shows nothing at all unless there is something newer to offer.
        QTest::addRow("same version, automatic shows nothing")
            << doc << QByteArray("{\"version\": \"1.2\"}") << false << QString() << QString() << QString() << QString();
        // The JSON parser's own error text follows the fixed failure prefix.
        QTest::addRow("not JSON, manual")
            << doc << QByteArray("<html>oops</html>") << true << QString() << QString()
            << QStringLiteral("检查更新失败") << QStringLiteral("无法连接更新服务器：\n更新信息不是有效的 JSON：illegal value");
        QTest::addRow("not JSON, automatic shows nothing")
            << doc << QByteArray("<html>oops</html>") << false << QString() << QString() << QString() << QString();
        QTest::addRow("a JSON list, manual")
            << doc << QByteArray("[1, 2]") << true << QString() << QString() << QStringLiteral("检查更新失败")
            << QStringLiteral("无法连接更新服务器：\n更新信息不是 JSON 对象。");
        // The byte 0xff never occurs in UTF-8, so the body is rejected before any JSON parsing.
        QTest::addRow("not UTF-8, manual")
            << doc << QByteArray("{\"version\": \"1.\xff\"}") << true << QString() << QString()
            << QStringLiteral("检查更新失败") << QStringLiteral("无法连接更新服务器：\n更新信息不是有效的 UTF-8 文本。");
    }
    void check_outcome() {
        QFETCH(QString, path);
        QFETCH(QByteArray, document);
        QFETCH(bool, manual);
        QFETCH(QString, heading);
        QFETCH(QString, notes);
        QFETCH(QString, box_title);
        QFETCH(QString, box_text);
        // The document is always stored as version.json; the redirect row reaches it through
        // moved.json.
        serve(QStringLiteral("version.json"), document);
        _updates->checker()->update_url = url(path);
        // manual true: a manual check, which also reports up to date and failure.
        _updates->check_for_update(manual);
        settle();

        QWidget* offer = window_titled(QStringLiteral("发现新版本"));
        // An offer window must exist exactly when the row expects a heading.
        QCOMPARE(offer != nullptr, !heading.isEmpty());
        if (offer != nullptr) {
            QCOMPARE(label_starting(offer, QStringLiteral("🎉")), heading);
            QCOMPARE(label_starting(offer, QStringLiteral("当前版本")), QStringLiteral("当前版本 v1.2"));
            QCOMPARE(offer->findChild<QPlainTextEdit*>()->toPlainText(), notes);
            // The offer window has a fixed size of 460 by 320.
            QCOMPARE(offer->size(), QSize(460, 320));
        }
        QStringList boxes;
        // Boxes of both titles are collected, so an extra or wrongly titled box fails the test,
        // not only a missing one.
        for (const QString& title : {QStringLiteral("VOK 更新"), QStringLiteral("检查更新失败")}) {
            if (QMessageBox* box = box_titled(title)) {
                boxes << title + u'|' + box->text();
            }
        }
        QCOMPARE(boxes, box_title.isEmpty() ? QStringList() : QStringList{box_title + u'|' + box_text});
        // The last request is for version.json under the editor's client name. In the redirect row
        // this is the second request, after moved.json.
        QCOMPARE(last_request(), QStringLiteral("/version.json\tVOK-Editor"));
    }

    // Each row gives the check address, whether the test certificate is trusted, and the text
    // expected after the fixed failure prefix.
    void check_failure_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("message");
        // Nothing listens on _closed_port, so the connection is refused.
        QTest::addRow("server down") << QStringLiteral("https://127.0.0.1:%1/version.json").arg(_closed_port) << true
                                     << QStringLiteral("Connection refused");
        QTest::addRow("not found") << url(QStringLiteral("missing.json")) << true
                                   << QStringLiteral("Error transferring %1 - server replied: Not Found")
                                          .arg(url(QStringLiteral("missing.json")));
        // Without the extra CA the self-signed certificate fails the handshake.
        QTest::addRow("certificate not trusted")
            << url(QStringLiteral("version.json")) << false << QStringLiteral("SSL handshake failed: The certificate is self-signed, and untrusted");
        // A redirect from HTTPS down to plain HTTP is refused rather than followed.
        QTest::addRow("redirect to plain HTTP")
            << url(QStringLiteral("moved.json?redirect=http://127.0.0.1:%1/version.json").arg(_port)) << true
            << QStringLiteral("Insecure redirect");
        // A plain http address is refused by the checker itself with its own message.
        QTest::addRow("plain HTTP address")
            << QStringLiteral("http://127.0.0.1:%1/version.json").arg(_port) << true
            << QStringLiteral("地址必须以 https:// 开头：http://127.0.0.1:%1/version.json").arg(_port);
        // An empty address gets its own message.
        QTest::addRow("no address in this build") << QString() << true << QStringLiteral("这个版本没有配置更新地址。");
    }
    void check_failure() {
        QFETCH(QString, address);
        QFETCH(bool, trusted);
        QFETCH(QString, message);
        // A valid, newer document is served, so each failure comes from the address or trust
        // alone, never from the content.
        serve(QStringLiteral("version.json"), "{\"version\": \"1.10\"}");
        _updates->checker()->update_url = address;
        if (!trusted) {
            _updates->checker()->extra_ca_certificates.clear();
        }

        // The automatic check fails silently, leaving only the main window visible.
        _updates->check_for_update(false);
        settle();
        QCOMPARE(visible_windows(), 1);

        // The same failure in a manual check shows a critical box with the network error.
        _updates->check_for_update(true);
        settle();
        QMessageBox* box = box_titled(QStringLiteral("检查更新失败"));
        QVERIFY(box != nullptr);
        QCOMPARE(box->text(), QStringLiteral("无法连接更新服务器：\n") + message);
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
        QCOMPARE(window_titled(QStringLiteral("发现新版本")), nullptr);
    }

    void later_closes_the_offer() {
        // setup_url points at port 1; it is never contacted, because the offer is dismissed.
        serve(QStringLiteral("version.json"), "{\"version\": \"1.10\", \"setup_url\": \"https://127.0.0.1:1/x\"}");
        _updates->check_for_update(true);
        settle();
        QWidget* offer = window_titled(QStringLiteral("发现新版本"));
        QVERIFY(offer != nullptr);
        // The "later" button closes the offer without starting a download.
        button_in(offer, QStringLiteral("稍后提醒"))->click();
        QTRY_COMPARE(window_titled(QStringLiteral("发现新版本")), nullptr);
        settle();
        // No progress window may appear after dismissing the offer.
        QCOMPARE(window_titled(QStringLiteral("VOK 更新")), nullptr);
        QCOMPARE(downloads_left(), QStringList());
    }

    void missing_setup_url_cannot_update() {
        serve(QStringLiteral("version.json"), "{\"version\": \"1.10\", \"changelog\": \"新\"}");
        _updates->check_for_update(true);
        settle();
        QWidget* offer = window_titled(QStringLiteral("发现新版本"));
        QVERIFY(offer != nullptr);
        // The failure box is looked up right after the click without any wait, so it must be shown
        // at once, with no thread involved.
        button_in(offer, QStringLiteral("立即更新"))->click();
        QMessageBox* box = box_titled(QStringLiteral("更新失败"));
        QVERIFY(box != nullptr);
        QCOMPARE(box->text(), QStringLiteral("未获取到更新下载地址，请前往官网手动下载。"));
        QCOMPARE(window_titled(QStringLiteral("VOK 更新")), nullptr);
        QCOMPARE(downloads_left(), QStringList());
    }

    void good_signature_starts_installer() {
        const QString record = _dir.filePath(QStringLiteral("started.txt"));
        // The record path is written into the script, so the started installer reports back into
        // it.
        serve_signed(QStringLiteral("setup.run"), installer(record));
        serve(QStringLiteral("version.json"),
              QStringLiteral("{\"version\": \"1.10\", \"changelog\": \"新\", \"setup_url\": \"%1\"}")
                  .arg(url(QStringLiteral("setup.run")))
                  .toUtf8());
        // An automatic check offers the newer version too.
        _updates->check_for_update(false);
        settle();
        QWidget* offer = window_titled(QStringLiteral("发现新版本"));
        QVERIFY(offer != nullptr);
        button_in(offer, QStringLiteral("立即更新"))->click();

        // Waits until the script has written its last line, so the record is complete.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record) && read_all(record).endsWith('\n'), WINDOW_WAIT_MS);
        // One argument naming the folder of the running executable; the installer's own
        // folder as working folder.
        QCOMPARE(QString::fromUtf8(read_all(record)),
                 QStringLiteral("1\n/UPDATE=" VOK_TEST_BINARY_DIR "\n") + _tmp + u'\n');
        // The main window hides once the installer has started.
        QVERIFY(!_main_window->isVisible());
        QCOMPARE(window_titled(QStringLiteral("VOK 更新")), nullptr);
        QCOMPARE(window_titled(QStringLiteral("更新失败")), nullptr);
        const QStringList log = requests();
        // The last three requests in order: the document under the editor's client name, then the
        // installer and then its signature under the updater's name.
        QCOMPARE(log.mid(log.size() - 3), (QStringList{QStringLiteral("/version.json\tVOK-Editor"),
                                                       QStringLiteral("/setup.run\tVOK-Updater"),
                                                       QStringLiteral("/setup.run.sig\tVOK-Updater")}));
    }

    // Columns: the query; the label and bar state while the body is held; how often
    // download_total_known fired; and the arguments of the last download_progress signal.
    void progress_shows_percent_data() {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");  // -1: a moving bar has no value
        QTest::addColumn<int>("switches");
        QTest::addColumn<QVariantList>("last_percents");
        // With a length header, 131072 of 200000 bytes reads 65% on a bar out of 100, and the last
        // progress signal carries 100.
        QTest::addRow("with Content-Length") << PAUSED << QStringLiteral("正在下载更新... 65%") << 100 << 65 << 1
                                             << QVariantList{100};
        // Without a length header, the label stays at the preparing text and the bar keeps maximum
        // 0, a moving bar; no progress signal is sent at all.
        QTest::addRow("without Content-Length")
            << PAUSED + "&nolength" << QStringLiteral("准备中...") << 0 << -1 << 0 << QVariantList();
    }
    void progress_shows_percent() {
        QFETCH(QByteArray, query);
        QFETCH(QString, label);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(int, switches);
        QFETCH(QVariantList, last_percents);
        const QString record = _dir.filePath(QStringLiteral("progress.txt"));
        QFile::remove(record);
        // Spies are attached before the download starts, so the earliest signals are counted too.
        QSignalSpy switched(_updates->checker(), &UpdateChecker::download_total_known);
        QSignalSpy percents(_updates->checker(), &UpdateChecker::download_progress);
        serve_signed(QStringLiteral("big.run"), installer(record, INSTALLER_SIZE));
        // Goes straight to the download, skipping the check and the offer.
        _updates->_start_update(url(QStringLiteral("big.run?") + QString::fromUtf8(query)));

        QWidget* progress = window_titled(QStringLiteral("VOK 更新"));
        QVERIFY(progress != nullptr);
        // The progress window has a fixed size of 430 by 130.
        QCOMPARE(progress->size(), QSize(430, 130));
        auto* bar = progress->findChild<QProgressBar*>();
        auto* text = progress->findChild<QLabel*>(QStringLiteral("progress_label"));
        // Before any byte arrives, label and bar show the preparing state.
        QCOMPARE(text->text(), QStringLiteral("准备中..."));
        QCOMPARE(bar->maximum(), 0);
        // While the server holds the rest, after 131072 of 200000 bytes.
        QTRY_COMPARE_WITH_TIMEOUT(downloaded_size(), HELD_AT, WINDOW_WAIT_MS);
        // Leaves time for the queued progress reports to reach the window after the file reaches
        // 131072 bytes.
        QTest::qWait(100);
        QCOMPARE(text->text(), label);
        QCOMPARE(bar->maximum(), maximum);
        QCOMPARE(bar->value(), value);
        // The server sends the rest; the download then completes, is verified, and the installer
        // starts.
        release();

        QTRY_VERIFY_WITH_TIMEOUT(read_all(record).endsWith('\n'), WINDOW_WAIT_MS);
        QVERIFY(!_main_window->isVisible());
        // One progress step per piece of at most 64 KiB: at least four for 200000 bytes.
        QCOMPARE(switched.size(), switches);
        // 65536 × 3 = 196608 is less than 200000, so a file of 200000 bytes needs at least four
        // pieces and four progress signals.
        QCOMPARE(percents.size() >= 4, switches == 1);
        // Compares the argument list of the last progress signal, [100] when the total was known.
        QCOMPARE(percents.isEmpty() ? QVariantList() : percents.constLast(), last_percents);
    }

    // Columns: the served file name, the signature bytes, whether a .sig file is served, whether
    // the checker keeps its public key, and the reason expected after the failure prefix.
    void bad_signature_deletes_download_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<bool>("signature_served");
        QTest::addColumn<bool>("key_in_build");
        QTest::addColumn<QString>("reason");
        const QString wrong = QStringLiteral("安装程序的签名不正确：文件不是发布者签发的，或在传输中被改动。");
        // A second key pair: its signatures are well formed but fail against _key's public half.
        const TestSigningKey other;
        const QByteArray content = installer(_dir.filePath(QStringLiteral("bad.txt")));
        QTest::addRow("signed by another key") << QStringLiteral("other.run") << other.sign(content) << true << true
                                               << wrong;
        // A valid signature by the right key, but over bytes other than the ones served.
        QTest::addRow("signature of other bytes")
            << QStringLiteral("changed.run") << _key.sign(content + "echo changed\n") << true << true << wrong;
        // 32 of the 64 bytes: rejected by length before any verification.
        QTest::addRow("signature cut short")
            << QStringLiteral("short.run") << _key.sign(content).left(32) << true << true
            << QStringLiteral("安装程序的签名格式不对（应为 64 字节的 Ed25519 签名，收到 32 字节）。");
        // With no .sig file, the 404 of the signature request is reported together with its
        // address.
        QTest::addRow("no signature")
            << QStringLiteral("unsigned.run") << QByteArray() << false << true
            << QStringLiteral("无法取得安装程序的签名（%1）：Error transferring %1 - server replied: Not Found")
                   .arg(url(QStringLiteral("unsigned.run.sig")));
        // The public key is cleared in the test body, so no signature can be checked.
        QTest::addRow("no key in this build")
            << QStringLiteral("nokey.run") << _key.sign(content) << true << false
            << QStringLiteral("这个版本没有配置发布者的公钥，无法确认安装程序的来源。");
    }
    void bad_signature_deletes_download() {
        QFETCH(QString, name);
        QFETCH(QByteArray, signature);
        QFETCH(bool, signature_served);
        QFETCH(bool, key_in_build);
        QFETCH(QString, reason);
        const QString record = _dir.filePath(QStringLiteral("bad.txt"));
        serve(name, installer(record));
        // Removes a .sig left on the server by an earlier row or run, so the no-signature row
        // really gets a 404.
        QFile::remove(_root + u'/' + name + QStringLiteral(".sig"));
        if (signature_served) {
            serve(name + QStringLiteral(".sig"), signature);
        }
        if (!key_in_build) {
            _updates->checker()->public_key.clear();
        }
        _updates->_start_update(url(name));

        QMessageBox* box = nullptr;
        // The assignment inside the polled condition keeps the box that was found on the
        // successful poll.
        QTRY_VERIFY_WITH_TIMEOUT((box = box_titled(QStringLiteral("更新失败"))) != nullptr, WINDOW_WAIT_MS);
        QCOMPARE(box->text(), QStringLiteral("下载出错：\n") + reason);
        QCOMPARE(window_titled(QStringLiteral("VOK 更新")), nullptr);
        // A download that fails verification is deleted.
        QCOMPARE(downloads_left(), QStringList());
        // The main window stays visible because nothing was started.
        QVERIFY(_main_window->isVisible());
        // Waits a little longer before checking that the installer never ran and wrote no record.
        QTest::qWait(100);
        QVERIFY(!QFile::exists(record));
    }

    void failed_download_is_reported() {
        // nothing.run was never served, so the download gets a 404.
        _updates->_start_update(url(QStringLiteral("nothing.run")));
        QMessageBox* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = box_titled(QStringLiteral("更新失败"))) != nullptr, WINDOW_WAIT_MS);
        QCOMPARE(box->text(), QStringLiteral("下载出错：\nError transferring %1 - server replied: Not Found")
                                  .arg(url(QStringLiteral("nothing.run"))));
        QCOMPARE(window_titled(QStringLiteral("VOK 更新")), nullptr);
        QCOMPARE(downloads_left(), QStringList());
    }

    void closing_progress_cancels_download() {
        const QString record = _dir.filePath(QStringLiteral("cancelled.txt"));
        serve_signed(QStringLiteral("slow.run"), installer(record, INSTALLER_SIZE));
        _updates->_start_update(url(QStringLiteral("slow.run?") + QString::fromUtf8(PAUSED)));
        // Waits until the held first part is on disk, so the close happens in the middle of the
        // body.
        QTRY_COMPARE_WITH_TIMEOUT(downloaded_size(), HELD_AT, WINDOW_WAIT_MS);
        window_titled(QStringLiteral("VOK 更新"))->close();
        // Releases the held rest only after closing, and settle then waits for the worker to end.
        release();
        settle();
        // A cancelled download is not reported as a failure.
        QCOMPARE(window_titled(QStringLiteral("更新失败")), nullptr);
        QCOMPARE(downloads_left(), QStringList());
        QVERIFY(_main_window->isVisible());
        QVERIFY(!QFile::exists(record));
    }

    void installer_size_is_bounded_data() {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("served");
        QTest::addColumn<QByteArray>("setup_size");  // the document's value; empty: no such key
        QTest::addColumn<bool>("requested");
        QTest::addColumn<QString>("message");
        // 300000 bytes is over the test limit of 262144.
        const QString over = QStringLiteral("下载出错：\n安装程序有 300000 字节，超过了允许的上限 262144 字节。");
        const QString differs = QStringLiteral("下载出错：\n安装程序的大小与更新信息不符：应为 ");
        const QString invalid = QStringLiteral("更新信息里的安装程序大小（setup_size）不是有效的字节数。");
        // The server sends without end; the download stops once it passes the limit.
        QTest::addRow("endless body without Content-Length")
            << QByteArray("endless") << 1000 << QByteArray() << true
            << QStringLiteral("下载出错：\n安装程序超过了允许的上限 262144 字节，下载已停止。");
        // The server holds the whole body: only the header can have been refused.
        QTest::addRow("Content-Length over the limit") << QByteArray("pause=0") << 300000 << QByteArray() << true << over;
        // A size in the document that is over the limit is refused before the installer is
        // requested.
        QTest::addRow("document size over the limit") << QByteArray() << 300000 << QByteArray("300000") << false << over;
        // 2^50 bytes, which is also above 262144; the reason given is disk space, so free space is
        // checked before the limit.
        QTest::addRow("document size beyond the free space")
            << QByteArray() << 1000 << QByteArray("1125899906842624") << false
            << QStringLiteral("下载出错：\n临时文件夹所在的磁盘空间不足，放不下 1125899906842624 字节的安装程序。");
        // The document says 999 and the Content-Length header says 1000: the mismatch is found
        // from the header.
        QTest::addRow("Content-Length differs from the document")
            << QByteArray() << 1000 << QByteArray("999") << true << differs + QStringLiteral("999 字节，服务器说是 1000 字节。");
        // Without a length header, the mismatch shows up only once the body goes past 999 bytes.
        QTest::addRow("body longer than the document")
            << QByteArray("nolength") << 1000 << QByteArray("999") << true
            << differs + QStringLiteral("999 字节，收到的已超过这个数。");
        // The body ends at 1000 bytes, short of the 1001 the document promised.
        QTest::addRow("body shorter than the document")
            << QByteArray("nolength") << 1000 << QByteArray("1001") << true
            << differs + QStringLiteral("1001 字节，只收到 1000 字节。");
        // setup_size must be a non-negative whole JSON number; a string, a negative or a
        // fractional value is refused before any download, so the message has no download prefix.
        QTest::addRow("document size as text") << QByteArray() << 1000 << QByteArray("\"1000\"") << false << invalid;
        QTest::addRow("negative document size") << QByteArray() << 1000 << QByteArray("-1") << false << invalid;
        QTest::addRow("fractional document size") << QByteArray() << 1000 << QByteArray("999.5") << false << invalid;
    }
    void installer_size_is_bounded() {
        QFETCH(QByteArray, query);
        QFETCH(int, served);
        QFETCH(QByteArray, setup_size);
        QFETCH(bool, requested);
        QFETCH(QString, message);
        const QString record = _dir.filePath(QStringLiteral("bounded.txt"));
        QFile::remove(record);
        serve_signed(QStringLiteral("bounded.run"), installer(record, served));
        // The document is built by hand, so setup_size can be left out or given as a raw JSON
        // fragment; the closing brace is added when it is served.
        QByteArray document = "{\"version\": \"1.10\", \"setup_url\": \"" +
                              url(QStringLiteral("bounded.run?") + QString::fromUtf8(query)).toUtf8() + '"';
        if (!setup_size.isEmpty()) {
            document += ", \"setup_size\": " + setup_size;
        }
        serve(QStringLiteral("version.json"), document + '}');
        // Only this row's requests stay in the log, so the requested column can be checked.
        forget_requests();
        // A larger limit given later does not raise the test's.
        _updates->checker()->limit_installer_size(qint64{1} << 40);
        _updates->check_for_update(false);
        settle();
        QWidget* offer = window_titled(QStringLiteral("发现新版本"));
        QVERIFY(offer != nullptr);
        button_in(offer, QStringLiteral("立即更新"))->click();

        QMessageBox* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = box_titled(QStringLiteral("更新失败"))) != nullptr, WINDOW_WAIT_MS);
        QCOMPARE(box->text(), message);
        settle();
        // After settle, the log shows whether the installer itself was fetched.
        QCOMPARE(requests().contains(QStringLiteral("/bounded.run\tVOK-Updater")), requested);
        QCOMPARE(window_titled(QStringLiteral("VOK 更新")), nullptr);
        QCOMPARE(downloads_left(), QStringList());
        QVERIFY(_main_window->isVisible());
        QVERIFY(!QFile::exists(record));
        // Rows where the server held the body leave a held file; it is released and awaited so it
        // cannot free a later test's file.
        if (query.startsWith("pause")) {
            release_abandoned();
        }
    }

    void matching_document_size_starts_installer() {
        const QString record = _dir.filePath(QStringLiteral("exact.txt"));
        const QByteArray content = installer(record, INSTALLER_SIZE);
        serve_signed(QStringLiteral("exact.run"), content);
        // setup_size equals the exact size served, with no length header, so only the count of the
        // received body is checked against it.
        serve(QStringLiteral("version.json"), QStringLiteral("{\"version\": \"1.10\", \"setup_url\": \"%1\", \"setup_size\": %2}")
                                                  .arg(url(QStringLiteral("exact.run?nolength")))
                                                  .arg(INSTALLER_SIZE)
                                                  .toUtf8());
        _updates->check_for_update(false);
        settle();
        button_in(window_titled(QStringLiteral("发现新版本")), QStringLiteral("立即更新"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(read_all(record).endsWith('\n'), WINDOW_WAIT_MS);
        QVERIFY(!_main_window->isVisible());
        QCOMPARE(window_titled(QStringLiteral("更新失败")), nullptr);
    }

    // Whenever the progress window goes, nothing is started, nothing is reported and the
    // download is deleted.
    void cancel_is_final_data() {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QString>("moment");
        QTest::addColumn<bool>("escape");
        // pause=0 sends none of the body; the window closes once the installer request is logged.
        QTest::addRow("before the body") << QByteArray("pause=0") << QStringLiteral("asked") << false;
        QTest::addRow("Escape during the body") << PAUSED << QStringLiteral("held") << true;
        // The window closes once the signature request has been logged.
        QTest::addRow("during the signature fetch") << QByteArray("sigpause=32") << QStringLiteral("signature") << false;
        // Empty query: nothing is held, so no release is needed afterwards.
        QTest::addRow("after the signature verified") << QByteArray() << QStringLiteral("verified") << false;
    }
    void cancel_is_final() {
        QFETCH(QByteArray, query);
        QFETCH(QString, moment);
        QFETCH(bool, escape);
        const QString record = _dir.filePath(QStringLiteral("cancelled.txt"));
        QFile::remove(record);
        serve_signed(QStringLiteral("slow.run"), installer(record, INSTALLER_SIZE));
        forget_requests();
        _updates->_start_update(url(QStringLiteral("slow.run?") + QString::fromUtf8(query)));
        QWidget* progress = window_titled(QStringLiteral("VOK 更新"));
        QVERIFY(progress != nullptr);
        if (moment == QStringLiteral("asked")) {
            QTRY_VERIFY_WITH_TIMEOUT(requests().contains(QStringLiteral("/slow.run\tVOK-Updater")), WINDOW_WAIT_MS);
        } else if (moment == QStringLiteral("held")) {
            QTRY_COMPARE_WITH_TIMEOUT(downloaded_size(), HELD_AT, WINDOW_WAIT_MS);
        } else if (moment == QStringLiteral("signature")) {
            QTRY_VERIFY_WITH_TIMEOUT(requests().contains(QStringLiteral("/slow.run.sig\tVOK-Updater")), WINDOW_WAIT_MS);
        } else {
            // The window thread takes no events until the download has verified and
            // reported: the report is waiting when the window closes.
            QDeadlineTimer deadline(WINDOW_WAIT_MS);
            // Polls on the test thread without running its events, so the download's report stays
            // queued while the window closes.
            while (UpdateChecker::workers_alive() > 0 && !deadline.hasExpired()) {
                QThread::msleep(5);
            }
            QCOMPARE(UpdateChecker::workers_alive(), 0);
            // The whole file is on disk: download and verification are done.
            QCOMPARE(downloaded_size(), qint64(INSTALLER_SIZE));
        }
        if (escape) {
            // Escape closes the progress window just as close() does.
            QTest::keyClick(progress, Qt::Key_Escape);
        } else {
            progress->close();
        }
        // Every row with a query held something at the server.
        if (!query.isEmpty()) {
            release_abandoned();
        }
        settle();
        // An extra 100 ms, so a late start or report would still show up.
        QTest::qWait(100);
        QCOMPARE(window_titled(QStringLiteral("VOK 更新")), nullptr);
        QCOMPARE(window_titled(QStringLiteral("更新失败")), nullptr);
        QCOMPARE(downloads_left(), QStringList());
        QVERIFY(_main_window->isVisible());
        QVERIFY(!QFile::exists(record));
    }

    void installer_that_cannot_start() {
        // A properly signed file of 25 bytes: it passes verification and fails only when executed.
        serve_signed(QStringLiteral("garbage.run"), QByteArray("\x7f" "ELF not really a program", 25));
        _updates->_start_update(url(QStringLiteral("garbage.run")));
        QMessageBox* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = box_titled(QStringLiteral("更新失败"))) != nullptr, WINDOW_WAIT_MS);
        // The system's exec error text follows the fixed prefix.
        QCOMPARE(box->text(), QStringLiteral("无法启动安装程序：\nexecv: Exec format error"));
        // The main window stays visible because the installer never started.
        QVERIFY(_main_window->isVisible());
    }

    void changelog_window() {
        _updates->show_changelog();
        // The window title carries the current version, 1.2.
        QWidget* window = window_titled(QStringLiteral("VOK v1.2 更新日志"));
        QVERIFY(window != nullptr);
        QCOMPARE(window->size(), QSize(620, 300));
        QVERIFY(window->isModal());
        QCOMPARE(label_starting(window, QStringLiteral("📜")), QStringLiteral("📜 更新日志"));
        auto* text = window->findChild<QPlainTextEdit*>();
        QVERIFY(text->isReadOnly());
        const QStringList lines = text->toPlainText().split(u'\n');
        // 14 lines: a header, a rule, and 12 version entries.
        QCOMPARE(lines.size(), 14);
        QCOMPARE(lines[0], QStringLiteral("版本      日期      更新内容"));
        QCOMPARE(lines[1], QStringLiteral("----------------------------------------------------------"));
        // The newest version, 1.2, is listed first.
        QVERIFY(lines[2].startsWith(QStringLiteral("1.2      2026/8/11     文字插值：")));
        QCOMPARE(lines[13], QStringLiteral("0.1      2026/8/1      首个版本：print / 变量 / if / for / 按钮 / 移动语法"));
        // The text gets focus through events after the window shows, hence the retrying check.
        QTRY_VERIFY(text->hasFocus());
    }

    // The editor's toolbar buttons reach the release notes and a manual check, which
    // reports a failure where the automatic one stays silent.
    void toolbar_buttons() {
        // Set before the editor is built, so the editor's own check goes to the closed port.
        qputenv("VOK_UPDATE_URL", QStringLiteral("https://127.0.0.1:%1/version.json").arg(_closed_port).toUtf8());
        // Unsets the variable on every way out of the test, a failed QVERIFY included.
        const auto restore = qScopeGuard([] { qunsetenv("VOK_UPDATE_URL"); });
        VOKEditor editor;
        editor.show();
        // Waits until the editor is not running anything before pressing its buttons.
        QTRY_VERIFY_WITH_TIMEOUT(!editor.runner->running(), WINDOW_WAIT_MS);
        button_in(&editor, QStringLiteral("📜 更新日志"))->click();
        QWidget* notes = window_titled(QStringLiteral("VOK v1.2 更新日志"));
        QVERIFY(notes != nullptr);
        notes->close();

        button_in(&editor, QStringLiteral("🔄 检查更新"))->click();
        // workers_alive is static, so settle also waits for this editor's own check thread.
        settle();
        QMessageBox* box = box_titled(QStringLiteral("检查更新失败"));
        QVERIFY(box != nullptr);
        QCOMPARE(box->text(), QStringLiteral("无法连接更新服务器：\nConnection refused"));
        box->close();
    }
};

// Creates the application object and runs each private slot in turn, once for every data row a
// _data slot adds, with init and cleanup around each one.
QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
