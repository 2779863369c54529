#pragma once
// The breakpoints of the program text: a click in the gutter puts a red dot on a line and a
// second click takes it away; a watched program pauses before a statement on a dotted line.
//
// Each dot is a text cursor at the start of its line, so it moves with the text as lines
// are added or removed above it. Dots are kept per file while the editor is open: opening
// another file puts the current file's dots away and brings back those of the file opened.

#include <QHash>
#include <QObject>
#include <QString>
#include <QTextCursor>
#include <set>
#include <vector>

class CodeEditor;
class LineNumberArea;

class Breakpoints : public QObject {
    Q_OBJECT

public:
    Breakpoints(CodeEditor* editor, LineNumberArea* gutter, QObject* parent = nullptr);

    // Puts a dot on line `line` (1-based), or takes it away when there is one.
    void toggle(int line);
    // The dotted lines as the text stands now.
    std::set<int> lines() const;
    // The file whose text the editor now shows ("" for a program without one).
    void set_file(const QString& path);

signals:
    // The dotted lines changed (a click, an edit, another file).
    void changed(const std::set<int>& lines);

private:
    // The text is about to be replaced: the dots of the file shown are put away.
    void _put_away();
    void _bring_back(const std::vector<int>& lines);
    void _show();

    CodeEditor* _editor;
    LineNumberArea* _gutter;
    std::vector<QTextCursor> _dots;
    QString _file;
    // The dots of files not shown now, by path.
    QHash<QString, std::vector<int>> _kept;
    // The text was replaced since the file was last named: its dots are those kept for it.
    bool _replaced = false;
    std::set<int> _last;
};
