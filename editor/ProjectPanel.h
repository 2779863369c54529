#pragma once
// The project pane: a header with its refresh button, the project tree and the button
// that chooses the project folder. The tree is filled by the project panel proper; for
// now it stays empty.

#include <QFrame>
#include <QString>

class QPushButton;
class QTreeWidget;

class ProjectPanel : public QFrame {
    Q_OBJECT

public:
    explicit ProjectPanel(QWidget* parent = nullptr);

    QTreeWidget* tree() const { return _project_tree; }
    const QString& project_root() const { return _project_root; }

    // Rebuilds the tree from the project folder.
    void _refresh_project();
    // Lets the user pick another project folder.
    void _choose_project_dir();

private:
    QWidget* create_header();

    QTreeWidget* _project_tree;
    QString _project_root;
};
