// An editor that types a program and keeps it unsaved, says "ready" once its recovery
// copy is on disk and then waits to be killed, as a crash or a power cut would end it.

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

#include "CodeEditor.h"
#include "FileManager.h"
#include "VOKEditor.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    VOKEditor window;
    window.editor->selectAll();
    window.editor->insertPlainText(QStringLiteral("/being/\nprint(\"救回来的程序\")"));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QFileInfo::exists(window.files->recovery().copy_path())) {
            std::printf("ready\n");
            std::fflush(stdout);
            poll.stop();
        }
    });
    poll.start(100);
    return QApplication::exec();
}
