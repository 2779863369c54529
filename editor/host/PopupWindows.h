#pragma once
// The popup windows a run asked for, opened when it has ended: each "open" action becomes a
// small window above the editor with its lines, an optional switch and a row of buttons;
// each "die" closes the window its own showing opened last.

#include <QObject>
#include <QPointer>
#include <vector>

#include "vok.h"

class QBoxLayout;
class QWidget;

class PopupWindows : public QObject {
    Q_OBJECT

public:
    // Windows are owned by and kept above main_window.
    explicit PopupWindows(QWidget* main_window);

    // Shows one run's popup list, in order; window thread only. The windows opened here are
    // this showing's own, so a "die" never closes a window of an earlier run.
    void _show_popups(const vok::PopupList& popups);
    // Shows popup actions of one showing that goes on over several calls (a live run):
    // `opened` keeps its windows between calls, so a later "die" closes an earlier window.
    void show_popups_in(const vok::PopupList& popups, std::vector<QPointer<QWidget>>& opened);

private:
    QWidget* _open_popup(const vok::PopupSpec& spec);
    static void _close_last(std::vector<QPointer<QWidget>>& opened);

    void _add_lines(QBoxLayout* layout, const vok::PopupSpec& spec);
    void _add_switch(QBoxLayout* layout, const vok::PopupToggle& toggle);
    void _add_buttons(QBoxLayout* layout, const vok::PopupSpec& spec);
    void _show_message(const QString& message);

    QPointer<QWidget> _main_window;
};
