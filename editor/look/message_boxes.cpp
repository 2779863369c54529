/*
 * Each helper builds a box or prompt, sets plain-text format so file names and program text are
 * never read as markup, and puts Chinese texts on Qt's buttons. The boxes run modally through
 * exec(), so each call returns only once the user has closed the box.
 */
#include "look/message_boxes.h"

#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "files/file_errors.h"

void name_ok_button(QMessageBox& box) {
    // button() gives null when the box has no OK button, and the renaming is then skipped.
    if (QAbstractButton* ok = box.button(QMessageBox::Ok)) {
        ok->setText(QStringLiteral("确定"));
    }
}

void show_error_box(QWidget* parent, const QString& title, const QString& text) {
    // The raw text passes through explain_file_error before it is shown.
    QMessageBox box(QMessageBox::Critical, title, explain_file_error(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    name_ok_button(box);
    box.exec();
}

bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否"));
    // With No as the default button, pressing Enter answers no.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void prepare_text_prompt(QInputDialog& dialog, const QString& title, const QString& label) {
    dialog.setWindowTitle(title);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setLabelText(label);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    // The prompt's label is a child QLabel of the dialog; making every QLabel child plain text
    // after setLabelText covers it.
    for (QLabel* text : dialog.findChildren<QLabel*>()) {
        text->setTextFormat(Qt::PlainText);
    }
}
