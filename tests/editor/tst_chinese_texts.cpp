// The toolkit's own words in Chinese: the open and save choosers with the toolkit's
// translations loaded, and the system's file errors in the editor's boxes with a Chinese
// sentence in front.

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <clocale>
#include <cstring>

#include "files/FileManager.h"
#include "temp_settings.h"
#include "window/VOKEditor.h"
#include "dialog_helpers.h"
#include "files/file_errors.h"
#include "look/message_boxes.h"
#include "look/qt_translations.h"
#include "window_fixture.h"

namespace {

// Labels are kept only when visible and non-empty. Buttons lose their '&' mnemonic markers, so
// "打开(&O)" is compared as "打开(O)".
struct DialogWords {
    QStringList labels;
    QStringList buttons;
};

// What the next file chooser says, read once it shows; then it is cancelled.
void read_next_chooser(DialogWords& words) {
    when_modal([&words](QWidget* dialog) {
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->isVisibleTo(dialog) && !label->text().isEmpty()) {
                words.labels << label->text();
            }
        }
        // Buttons are read from the chooser's first QDialogButtonBox.
        for (QAbstractButton* button : dialog->findChildren<QDialogButtonBox*>().value(0)->buttons()) {
            words.buttons << button->text().remove(QLatin1Char('&'));
        }
        dialog->close();
    });
}

}  // namespace

class TestChineseTexts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void missing_translations_change_nothing();
    void file_choosers_speak_chinese_data();
    void file_choosers_speak_chinese();
    void file_errors_get_a_sentence_data();
    void file_errors_get_a_sentence();
    void error_box_explains_a_real_failure();

private:
    TempSettings _settings;
};

// The data rows and the real-failure test expect the C library's English texts, such as "File name
// too long".
void TestChineseTexts::initTestCase() {
    // The system's messages as the C library words them by default.
    std::setlocale(LC_MESSAGES, "C");
}

void TestChineseTexts::missing_translations_change_nothing() {
    QTemporaryDir empty;
    // An empty folder holds no translation files, so installing reports false and "Cancel" keeps
    // its English text.
    QVERIFY(!install_qt_translations(*QCoreApplication::instance(), empty.path()));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

// The save flag chooses between save_file and open_file; each row names one label and one button
// that the chosen chooser must show.
void TestChineseTexts::file_choosers_speak_chinese_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("label");   // one of the chooser's labels
    QTest::addColumn<QString>("button");  // one of its buttons
    QTest::addRow("open") << false << "查找范围：" << "打开(O)";
    QTest::addRow("save") << true << "文件类型：" << "保存(S)";
}

void TestChineseTexts::file_choosers_speak_chinese() {
    QFETCH(bool, save);
    QFETCH(QString, label);
    QFETCH(QString, button);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Without qtbase_zh_CN.qm in the toolkit's translations path, the chinese chooser cannot
    // appear, so the row is skipped rather than failed.
    if (!QFile::exists(QDir(folder).filePath(QStringLiteral("qtbase_zh_CN.qm")))) {
        QSKIP("the toolkit's Chinese translations (Debian package qt6-translations-l10n) are not installed");
    }
    QVERIFY(install_qt_translations(*QCoreApplication::instance(), folder));
    auto window = open_window();
    if (save) {
        window->files->mark_clean();
    }
    DialogWords words;
    // The reader is registered before the call that opens the modal chooser, because that call
    // does not return until the chooser is closed.
    read_next_chooser(words);
    if (save) {
        window->files->save_file();
    } else {
        window->files->open_file();
    }
    QVERIFY2(words.labels.contains(label), qPrintable(words.labels.join('|')));
    QVERIFY2(words.buttons.contains(button), qPrintable(words.buttons.join('|')));
    QVERIFY2(words.buttons.contains(QStringLiteral("取消")), qPrintable(words.buttons.join('|')));
    // None of the English words may remain, whether among the labels or among the buttons.
    for (const QString& english : {"Look in:", "File &name:", "Files of type:", "Cancel", "Open", "Save"}) {
        QVERIFY2(!words.labels.contains(english) && !words.buttons.contains(english), qPrintable(english));
    }
}

void TestChineseTexts::file_errors_get_a_sentence_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // A known system message gets its Chinese sentence and a blank line in front, even when it
    // sits inside a longer text such as "…：Permission denied". A text with no known error, and the
    // empty text, come back unchanged.
    QTest::addRow("disk full") << "No space left on device"
                               << "磁盘已经满了，放不下这个文件。请删掉一些不用的文件再试。\n\nNo space left on device";
    QTest::addRow("no permission, inside a longer text")
        << "无法写入临时文件：Permission denied"
        << "没有权限使用这个位置的文件。请换一个文件夹（比如“文档”）再试。\n\n无法写入临时文件：Permission denied";
    QTest::addRow("name too long") << "File name too long"
                                   << "文件名太长了。请起一个短一点的名字。\n\nFile name too long";
    QTest::addRow("read-only place") << "Read-only file system"
                                     << "这个位置只能读、不能写（比如光盘或受保护的磁盘）。请换一个文件夹再试。\n\n"
                                        "Read-only file system";
    QTest::addRow("no file error") << "找不到该文件：\n/tmp/x.ovk" << "找不到该文件：\n/tmp/x.ovk";
    QTest::addRow("empty") << "" << "";
}

void TestChineseTexts::file_errors_get_a_sentence() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(explain_file_error(message), shown);
}

void TestChineseTexts::error_box_explains_a_real_failure() {
    QTemporaryDir dir;
    // A 300-character name plus ".ovk" is longer than common file systems allow in one name, so
    // opening fails and errorString carries "File name too long".
    QFile file(dir.filePath(QString(300, QLatin1Char('a')) + QStringLiteral(".ovk")));
    QVERIFY(!file.open(QIODevice::WriteOnly));
    BoxSeen box;
    // The box is answered with 确定 by a handler registered before show_error_box opens it.
    press_on_box(box, QStringLiteral("确定"));
    show_error_box(nullptr, QStringLiteral("无法保存文件"), file.errorString());
    QCOMPARE(box.title, QStringLiteral("无法保存文件"));
    QVERIFY2(box.text.startsWith(QStringLiteral("文件名太长了。请起一个短一点的名字。\n\n")), qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("File name too long")), qPrintable(box.text));
}

QTEST_MAIN(TestChineseTexts)
#include "tst_chinese_texts.moc"
