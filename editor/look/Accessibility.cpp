#include "look/Accessibility.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QLabel>
#include <QScrollBar>

namespace {

// The status bar's name is what it shows ("VOK v…  |  行数: 5"), so a screen reader
// reads the line count; what it is goes to the role and the description.
class StatusBarAccessible : public QAccessibleWidget {
public:
    explicit StatusBarAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StatusBar) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return static_cast<const QLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* vok_accessible(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String("VOKEditor")) {
        // A plain top-level widget reads as a client area; the editor is the application's frame.
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    if (class_name == QLatin1String("StatusBar")) {
        return new StatusBarAccessible(static_cast<QLabel*>(object));
    }
    if (class_name == QLatin1String("QFrame")) {
        // The panes are frames to the toolkit, but a frame inside the window reads as a
        // second window; they are panels.
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Pane);
    }
    return nullptr;
}

}  // namespace

void install_accessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(vok_accessible);
        return true;
    }();
    (void)installed;
}

void name_scroll_bars(QAbstractScrollArea* area, const QString& what) {
    area->verticalScrollBar()->setAccessibleName(what + QStringLiteral("滚动条"));
    area->horizontalScrollBar()->setAccessibleName(what + QStringLiteral("横向滚动条"));
}
