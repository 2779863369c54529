// An editor started as a child of the file tests, in one of two parts.
//
// Without arguments, or with "--edit" and a file's path, it types a program (over the
// file's text) and keeps it unsaved, says "ready" once its recovery copy is on disk and
// then waits to be killed, as a crash or a power cut would end it.
//
// With a file's path it runs under the file-size limit its parent set: it opens the file,
// takes a paste too big for the limit, tries the recovery copy twice and then the save,
// answering the save's error box, and says what it saw: the error box's title, the
// console's notes about the copy, and that it is still alive.

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

#include "code/CodeEditor.h"
#include "run/Console.h"
#include "files/FileManager.h"
#include "window/VOKEditor.h"
#include "files/atomic_write.h"
#include "dialog_helpers.h"

namespace {

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

int wait_to_be_killed(QApplication& app, VOKEditor& window, const QString& path) {
    if (!path.isEmpty() && !window.files->_load_ovk(path)) {
        say(QStringLiteral("cannot open"));
        return 1;
    }
    window.editor->selectAll();
    window.editor->insertPlainText(QStringLiteral("/being/\nprint(\"救回来的程序\")"));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QFileInfo::exists(window.files->recovery().copy_path())) {
            say(QStringLiteral("ready"));
            poll.stop();
        }
    });
    poll.start(100);
    return app.exec();
}

int write_past_the_limit(VOKEditor& window, const QString& path) {
    if (!window.files->_load_ovk(path)) {
        say(QStringLiteral("cannot open"));
        return 1;
    }
    // 52 KB of a child's program, as one paste.
    window.editor->moveCursor(QTextCursor::End);
    window.editor->insertPlainText(QStringLiteral("\nprint(\"%1\")").arg(QString(52 * 1024, QLatin1Char('x'))));
    window.files->recovery().write_now();
    window.editor->insertPlainText(QStringLiteral("\nprint(2)"));
    window.files->recovery().write_now();

    BoxSeen box;
    press_on_box(box, QStringLiteral("确定"));
    const bool saved = window.files->save_file();
    say(QStringLiteral("saved=%1").arg(saved ? 1 : 0));
    say(QStringLiteral("box=%1").arg(box.title));
    say(QStringLiteral("copy notes=%1").arg(window.output->lines().filter(QStringLiteral("恢复副本")).size()));
    say(QStringLiteral("alive"));
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    let_oversized_writes_fail();
    QApplication app(argc, argv);
    VOKEditor window;
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 2 && arguments.front() == QStringLiteral("--edit")) {
        return wait_to_be_killed(app, window, arguments.back());
    }
    if (!arguments.isEmpty()) {
        return write_past_the_limit(window, arguments.front());
    }
    return wait_to_be_killed(app, window, QString());
}
