/*
 * Builds a fixed-width side pane with three stacked parts: a header row holding a title and a
 * refresh button, a tree that takes all the spare height, and a bottom row with the folder button.
 * Both buttons connect to slots on the panel. Those slots hold no code, so the tree stays as
 * created and the root stays the application's folder.
 */
#include "ProjectPanel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Theme.h"

ProjectPanel::ProjectPanel(QWidget* parent)
    : QFrame(parent), _project_tree(new QTreeWidget(this)), _project_root(QCoreApplication::applicationDirPath()) {
    setObjectName(QStringLiteral("project_frame"));
    setFixedWidth(200);
    // The width is fixed and the vertical policy is ignored, so the panel never widens and its
    // height follows whatever the surrounding layout gives it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    setStyleSheet(QStringLiteral("ProjectPanel { background: #1e1e1e; }"));

    _project_tree->setObjectName(QStringLiteral("project_tree"));
    _project_tree->setAccessibleName(QStringLiteral("项目"));
    _project_tree->setHeaderHidden(true);
    _project_tree->setColumnCount(1);
    _project_tree->setFrameShape(QFrame::NoFrame);
    _project_tree->setFont(theme::mono_font(9));
    _project_tree->setStyleSheet(
        QStringLiteral("QTreeWidget { background: #1e1e1e; color: #d4d4d4; border: none; }"
                       " QTreeWidget::item { height: 22px; }"
                       " QTreeWidget::item:selected { background: #094771; color: white; }"));

    auto* choose = new QPushButton(QStringLiteral("📂 选择项目文件夹"), this);
    choose->setObjectName(QStringLiteral("choose_project_button"));
    choose->setAccessibleName(choose->text());
    choose->setFont(theme::mono_font(9));
    choose->setStyleSheet(theme::standard_button_style());
    choose->setCursor(Qt::PointingHandCursor);
    connect(choose, &QPushButton::clicked, this, &ProjectPanel::_choose_project_dir);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(create_header());
    // Stretch factor 1 gives the tree all the height left over after the header and the button
    // row.
    layout->addWidget(_project_tree, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(4, 4, 4, 4);
    bottom->addWidget(choose);
    layout->addLayout(bottom);
}

QWidget* ProjectPanel::create_header() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("project_header"));
    // Without WA_StyledBackground, a plain QWidget does not paint a stylesheet background, so the
    // header would not show its darker colour.
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#project_header { background: #252526; }"));

    auto* title = new QLabel(QStringLiteral("  📁 项目"), header);
    title->setFont(theme::mono_font(9));
    title->setStyleSheet(theme::header_style());

    auto* refresh = new QPushButton(QStringLiteral("🔄"), header);
    refresh->setObjectName(QStringLiteral("refresh_project_button"));
    refresh->setAccessibleName(QStringLiteral("刷新项目"));
    refresh->setToolTip(QStringLiteral("刷新项目"));
    refresh->setFont(theme::mono_font(9));
    // The first colour equals the header's background, so the button sits flush in the header bar.
    refresh->setStyleSheet(theme::button_style(QStringLiteral("#252526"), QStringLiteral("#ccc"),
                                               QStringLiteral("#4e4e4e"), QStringLiteral("#fff"), false));
    refresh->setCursor(Qt::PointingHandCursor);
    connect(refresh, &QPushButton::clicked, this, &ProjectPanel::_refresh_project);

    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 2, 4, 2);
    row->setSpacing(0);
    // The title takes the stretch, which pushes the refresh button to the right edge.
    row->addWidget(title, 1);
    row->addWidget(refresh);
    return header;
}

void ProjectPanel::_refresh_project() {
    // The tree's contents come with the project panel proper.
}

void ProjectPanel::_choose_project_dir() {
    // Choosing a folder comes with the project panel proper.
}
