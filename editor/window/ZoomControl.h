#pragma once
// Zooms the program text, its gutter and the console together: Ctrl+plus, Ctrl+minus,
// Ctrl+0 while the keyboard is in the editor pane, and Ctrl+wheel over any of the three.
// The level is kept in the user's settings, so the next start opens at the same size.

#include <QObject>

class CodeEditor;
class Console;
class LineNumberArea;
class QWidget;

class ZoomControl : public QObject {
    Q_OBJECT

public:
    // Points added to every size; 0 is the editor's own 11 and the console's 10.
    static constexpr int MIN_LEVEL = -4;
    static constexpr int MAX_LEVEL = 14;
    // The settings key that keeps the level between starts.
    static constexpr const char* SETTINGS_KEY = "editor/zoom";

    // The shortcuts belong to `pane`: they work while the keyboard is anywhere inside it.
    ZoomControl(QWidget* pane, CodeEditor* editor, LineNumberArea* gutter, Console* console);

    int level() const { return _level; }
    // Sets the level (held within MIN_LEVEL..MAX_LEVEL), resizes the three and keeps it.
    void set_level(int level);
    void zoom_in() { set_level(_level + 1); }
    void zoom_out() { set_level(_level - 1); }
    void reset() { set_level(0); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _add_shortcuts(QWidget* pane);
    void _apply();

    CodeEditor* _editor;
    LineNumberArea* _gutter;
    Console* _console;
    int _level = 0;
    // Wheel travel not yet turned into a step (touchpads send small deltas).
    int _wheel_rest = 0;
};
