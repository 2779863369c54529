#pragma once
// What screen readers need beyond the widgets' own defaults: the window reads as a frame
// and its panes as panels, the status bar reads out its text, and scrollbars say what
// they scroll.

#include <QString>

class QAbstractScrollArea;

// Installs, once per process, the accessible faces of the main window and the status bar.
void install_accessibility();

// Names the two scrollbars of `area`: "<what>滚动条" and "<what>横向滚动条".
void name_scroll_bars(QAbstractScrollArea* area, const QString& what);
