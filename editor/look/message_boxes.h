#pragma once
// The editor's small modal boxes, with their buttons in Chinese (Qt's own texts are
// English unless its translations happen to be installed). Texts are plain text: file
// names and program text never turn into markup.

#include <QString>

class QInputDialog;
class QMessageBox;
class QWidget;

// Names a box's OK button "确定".
void name_ok_button(QMessageBox& box);
// An error box titled by the operation that failed; a file error of the system's gets a
// Chinese sentence before it.
void show_error_box(QWidget* parent, const QString& title, const QString& text);
// A yes-or-no question; true for yes. No is the default.
bool ask_yes_no(QWidget* parent, const QString& title, const QString& text);
// A text prompt's label as plain text and its buttons as "确定" and "取消".
void prepare_text_prompt(QInputDialog& dialog, const QString& title, const QString& label);
