#pragma once
// The 示例 drop-down: the example programs that ship with the editor. Choosing one asks the
// window to open a copy of it; the example file itself is only ever read.

#include <QMenu>
#include <QString>
#include <optional>

class ExamplesMenu : public QMenu {
    Q_OBJECT

public:
    explicit ExamplesMenu(const QString& folder, QWidget* parent = nullptr);

    // The examples folder beside the executable when it holds programs, else the one in the
    // source tree; empty when neither exists.
    static QString find_examples_folder();
    // The title an example gives itself on a line "^ 示例：<title> ^" near its top, or empty.
    static QString example_title(const QString& path);
    // The text of a program file (UTF-8, a byte-order mark dropped), or nothing when it
    // cannot be read as UTF-8 text.
    static std::optional<QString> read_example(const QString& path);
    // What the file label shows while the copy of an example is unsaved.
    static QString copy_label(const QString& path);

    QString folder() const { return _folder; }

signals:
    void example_chosen(const QString& path);

private:
    void _fill();

    QString _folder;
};
