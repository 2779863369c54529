// The entry of 点我启动VOK: builds the window with the file named on the command line
// (or the default program) and runs it until the window closes.

#include <cxxabi.h>
#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <thread>
#include <typeinfo>

#include "files/ProjectPanel.h"
#include "run/RunController.h"
#include "update/UpdateChecker.h"
#include "window/VOKEditor.h"
#include "files/atomic_write.h"
#include "run/body_thread.h"
#include "look/message_boxes.h"
#include "look/qt_translations.h"
#include "vok.h"

namespace {

QString type_name(const std::exception& failure) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(typeid(failure).name(), nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && readable ? readable.get() : typeid(failure).name());
}

void show_start_failure(const std::exception& failure) {
    try {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("VOK 启动失败"),
                        type_name(failure) + QStringLiteral(": ") + QString::fromUtf8(failure.what()));
        box.setTextFormat(Qt::PlainText);
        name_ok_button(box);
        box.exec();
    } catch (...) {
        // The failure ends the process all the same.
    }
}

// Work the window thread would otherwise do before its first paint, done on a thread of
// its own while the window is being built: reading the font configuration, which every
// text needs, and, for the default program, starting the embedded Python, since that
// program imports a library and its first colouring pass and run load it. The window's
// own steps then find both done.
std::thread prepare_beside_the_window(bool default_program) {
    return std::thread([default_program] {
        FcInit();
        if (!default_program) {
            return;
        }
        try {
            vok::parse(DEFAULT_CODE);
        } catch (...) {
            // The window's own parse meets the same failure and reports it.
        }
    });
}

}  // namespace

int main(int argc, char* argv[]) {
    // Under a file-size limit a save or a recovery copy fails and says so; the child's
    // text stays in the window.
    let_oversized_writes_fail();
    std::thread preparation = prepare_beside_the_window(argc <= 1);
    QApplication app(argc, argv);
    install_qt_translations(app);
    const QString initial_file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    int status = EXIT_FAILURE;
    VOKEditor* window = nullptr;
    try {
        window = new VOKEditor(initial_file);
        status = window->run();
    } catch (const std::exception& failure) {
        show_start_failure(failure);
        std::fflush(nullptr);
        std::quick_exit(EXIT_FAILURE);
    }

    preparation.join();
    // A program or an event body may still be running (a wait of a minute, say), or an
    // update check or download, or a scan of the project folder; its thread must not hold
    // the exit, nor see the window and the core's tables destroyed under it.
    if (RunController::workers_alive() > 0 || body_threads_alive() > 0 || UpdateChecker::workers_alive() > 0 ||
        ProjectPanel::scans_alive() > 0) {
        std::fflush(nullptr);
        std::quick_exit(status);
    }
    delete window;
    return status;
}
