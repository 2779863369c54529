#pragma once
// Answering the modal dialogs a test provokes: the answer is given from the dialog's own
// event loop as soon as the dialog shows.

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>

// The answers still waiting for their dialog.
inline QObject& pending_answers() {
    // Kept for the whole process: its timers must not outlive the application object.
    static auto* holder = new QObject;
    return *holder;
}

// Forgets the answers a test left waiting for a dialog that never came, so that they do
// not answer the next test's dialogs.
inline void drop_pending_answers() {
    for (QObject* answer : pending_answers().children()) {
        delete answer;
    }
}

// Runs `act` on the next modal dialog once it is shown.
inline void when_modal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer(&pending_answers());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}

// Makes a choice in a file dialog and ends it as accepted. Its own accept checks the
// choice against a folder listing read in the background, which a test cannot wait for.
inline void accept_choice(QDialog* dialog, const std::function<void()>& choose) {
    choose();
    dialog->done(QDialog::Accepted);
}

// Picks `path` in a file chooser and ends it as accepted. The chooser's own selectFile
// leaves its name field alone while that field has the focus, which it has whenever the
// chooser is the active window; the name is typed into the field instead.
inline void accept_file(QFileDialog* chooser, const QString& path) {
    accept_choice(chooser, [chooser, path] {
        const QFileInfo info(path);
        chooser->setDirectory(info.absolutePath());
        if (auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            name->setText(info.fileName());
        } else {
            chooser->selectFile(path);
        }
    });
}

struct BoxSeen {
    QString title;
    QString text;
    QStringList buttons;
};

// Presses the button with the text `press` on the next message box, noting what it said.
inline void press_on_box(BoxSeen& seen, const QString& press) {
    when_modal([&seen, press](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (box == nullptr) {
            dialog->close();
            return;
        }
        seen.title = box->windowTitle();
        seen.text = box->text();
        for (QAbstractButton* button : box->buttons()) {
            seen.buttons << button->text().remove(QLatin1Char('&'));
        }
        for (QAbstractButton* button : box->buttons()) {
            if (button->text().remove(QLatin1Char('&')) == press) {
                button->click();
                return;
            }
        }
        box->close();
    });
}
