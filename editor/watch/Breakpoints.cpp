// Red dots in the gutter that follow their lines, kept per file.

#include "watch/Breakpoints.h"

#include <QTextBlock>
#include <QTextDocument>

#include "code/CodeEditor.h"
#include "code/LineNumberArea.h"

Breakpoints::Breakpoints(CodeEditor* editor, LineNumberArea* gutter, QObject* parent)
    : QObject(parent), _editor(editor), _gutter(gutter) {
    connect(_gutter, &LineNumberArea::line_clicked, this, &Breakpoints::toggle);
    connect(_editor, &CodeEditor::program_replacing, this, &Breakpoints::_put_away);
    // Lines added or removed above a dot move it; the gutter and the gate follow.
    connect(_editor, &QPlainTextEdit::blockCountChanged, this, &Breakpoints::_show);
}

void Breakpoints::toggle(int line) {
    const QTextBlock block = _editor->document()->findBlockByNumber(line - 1);
    if (line < 1 || !block.isValid()) {
        return;
    }
    // A line may hold two dots after the line between them was removed: both go.
    const auto on_line = [line](const QTextCursor& dot) { return dot.blockNumber() + 1 == line; };
    if (std::erase_if(_dots, on_line) == 0) {
        _dots.emplace_back(block);
    }
    _show();
}

std::set<int> Breakpoints::lines() const {
    std::set<int> lines;
    for (const QTextCursor& dot : _dots) {
        if (dot.document() == _editor->document()) {
            lines.insert(dot.blockNumber() + 1);
        }
    }
    return lines;
}

void Breakpoints::set_file(const QString& path) {
    // Saved under another name, the same text keeps its dots; another text brings its own.
    if (_replaced) {
        _bring_back(path.isEmpty() ? std::vector<int>{} : _kept.value(path));
    }
    _replaced = false;
    _file = path;
    _show();
}

void Breakpoints::_put_away() {
    if (!_file.isEmpty()) {
        const std::set<int> shown = lines();
        _kept.insert(_file, std::vector<int>(shown.begin(), shown.end()));
    }
    _dots.clear();
    _replaced = true;
    _show();
}

void Breakpoints::_bring_back(const std::vector<int>& lines) {
    _dots.clear();
    for (int line : lines) {
        const QTextBlock block = _editor->document()->findBlockByNumber(line - 1);
        if (block.isValid()) {
            _dots.emplace_back(block);
        }
    }
}

void Breakpoints::_show() {
    const std::set<int> now = lines();
    _gutter->set_breakpoint_lines(now);
    if (now != _last) {
        _last = now;
        emit changed(now);
    }
}
