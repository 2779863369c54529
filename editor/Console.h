#pragma once
// The output console: read-only to the user, written only through _log and
// _append_output, each line in the colour of its tag. Text is always plain text.

#include <QHash>
#include <QPlainTextEdit>
#include <QTextCharFormat>
#include <optional>

class Console : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit Console(QWidget* parent = nullptr);

    // Appends the text and a line end with the tag's colour ("info", "error", "success",
    // "c30".."c37"; no tag or an unknown one: the console's own text colour).
    void _log(const QString& text, const QString& tag = QString());
    // A printed line: tagged "c<colour>" when a colour other than 0 is given.
    void _append_output(const QString& text, std::optional<int> color);
    void clear_output();

    // The colour a tag shows in.
    QColor tag_colour(const QString& tag) const;
    // The console's lines as shown (the final line end gives no extra line).
    QStringList lines() const;

private:
    void _insert(const QString& text, const QString& tag);

    QHash<QString, QTextCharFormat> _tags;
    QTextCharFormat _plain;
};
