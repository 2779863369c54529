#pragma once
// The release-notes window: this build's CHANGELOG under a header line.

#include <QString>

class QPlainTextEdit;

class QDialog;
class QWidget;

// What the window's text area holds: the header line, 58 hyphens, then every release
// row, newest first, one per line.
QString changelog_text();

// Opens the window over `parent`, modal; it deletes itself when closed.
QDialog* show_changelog(QWidget* parent);

// The read-only dark text area that shows release notes, here and in the update offer.
QPlainTextEdit* release_notes_view(const QString& object_name, const QString& notes, QWidget* parent);
