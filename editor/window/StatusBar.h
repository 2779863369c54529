#pragma once
// The status bar under the window: one line of plain text. Its own class so that screen
// readers get it as a status bar that reads out its text (see Accessibility.h).

#include <QLabel>

class StatusBar : public QLabel {
    Q_OBJECT

public:
    explicit StatusBar(QWidget* parent = nullptr);
};
