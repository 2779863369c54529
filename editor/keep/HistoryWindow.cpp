// The run-history list and the side-by-side comparison.

#include "keep/HistoryWindow.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include "keep/history_labels.h"
#include "keep/line_diff.h"

namespace {

// The same size as the thumbnails that HistoryControl stores, so icons are shown unscaled.
constexpr QSize PICTURE_SIZE(160, 120);

// The label reads: time, then the change summary, then an error mark when the run did not end
// well.
QString entry_label(const HistoryEntry& entry, const QDateTime& now) {
    QString label = history_time_label(entry.time, now) + QStringLiteral("    ") +
                    change_summary(entry.added, entry.removed, entry.first);
    if (!entry.ended_well) {
        label += QStringLiteral("    ❌ 运行出错");
    }
    return label;
}

QPlainTextEdit* read_only_text(const QString& text, QWidget* parent) {
    auto* view = new QPlainTextEdit(parent);
    view->setPlainText(text);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    return view;
}

// Colours the flagged lines of `view` and returns their numbers.
std::vector<int> mark_lines(QPlainTextEdit* view, const std::vector<bool>& flags, const QColor& colour) {
    // Flag i stands for line i, which is text block i. Given flags {false, true, true}, blocks 1
    // and 2 get a full-width background and the function returns {1, 2}. Setting the extra
    // selections replaces any that were set before.
    std::vector<int> marked;
    QList<QTextEdit::ExtraSelection> selections;
    for (size_t i = 0; i < flags.size(); ++i) {
        if (!flags[i]) {
            continue;
        }
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(view->document()->findBlockByNumber(static_cast<int>(i)));
        selection.format.setBackground(colour);
        selection.format.setForeground(Qt::white);
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selections.append(selection);
        marked.push_back(static_cast<int>(i));
    }
    view->setExtraSelections(selections);
    return marked;
}

// The title is shown as plain text above the body, and the body takes all the stretch.
QWidget* titled(const QString& title, QWidget* body, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title, box);
    label->setTextFormat(Qt::PlainText);
    column->addWidget(label);
    column->addWidget(body, 1);
    return box;
}

}  // namespace

HistoryWindow::HistoryWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("history_window"));
    setWindowTitle(QStringLiteral("🕘 运行历史"));
    resize(520, 560);
    _list = new QListWidget(this);
    _list->setIconSize(PICTURE_SIZE);
    _list->setSpacing(2);
    _list->setAccessibleName(QStringLiteral("运行历史"));
    auto* buttons = new QDialogButtonBox(this);
    _open = buttons->addButton(QStringLiteral("打开这个版本"), QDialogButtonBox::AcceptRole);
    _compare = buttons->addButton(QStringLiteral("对比"), QDialogButtonBox::ActionRole);
    buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    // Only the reject role is connected, so the open button never closes the dialog by itself;
    // HistoryControl closes it once the version is open.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(_open, &QPushButton::clicked, this, [this] {
        if (const HistoryEntry* entry = _chosen()) {
            emit open_requested(*entry);
        }
    });
    // Activating a row (double-click or Enter) clicks the open button, which does nothing while
    // that button is disabled.
    connect(_list, &QListWidget::itemActivated, _open, &QPushButton::click);
    connect(_compare, &QPushButton::clicked, this, [this] {
        if (const HistoryEntry* entry = _chosen()) {
            emit compare_requested(*entry);
        }
    });
    // Changing the selection re-checks the buttons, so they stay enabled only while a real entry
    // is selected.
    connect(_list, &QListWidget::currentRowChanged, this, &HistoryWindow::_enable_buttons);
    auto* column = new QVBoxLayout(this);
    column->addWidget(_list, 1);
    column->addWidget(buttons);
    // The list starts empty, so both buttons start disabled.
    _enable_buttons();
}

void HistoryWindow::set_entries(std::vector<HistoryEntry> entries, const QDateTime& now) {
    _entries = std::move(entries);
    _list->clear();
    // List rows match _entries index for index, and _chosen relies on that.
    for (const HistoryEntry& entry : _entries) {
        auto* item = new QListWidgetItem(entry_label(entry, now), _list);
        if (!entry.picture.isNull()) {
            item->setIcon(QIcon(QPixmap::fromImage(entry.picture)));
        }
    }
    if (_entries.empty()) {
        // The placeholder row has no flags and cannot be selected; its row would lie past _entries
        // anyway, so _chosen returns null for it.
        auto* item = new QListWidgetItem(QStringLiteral("还没有运行记录：点 ▶ 运行 后这里会记下每一版"), _list);
        item->setFlags(Qt::NoItemFlags);
    } else {
        // Selects the first entry so that open and compare are ready straight away.
        _list->setCurrentRow(0);
    }
    _enable_buttons();
}

const HistoryEntry* HistoryWindow::_chosen() const {
    const int row = _list->currentRow();
    // currentRow is -1 when nothing is selected; that case and any row past the entries give null.
    if (row < 0 || static_cast<size_t>(row) >= _entries.size()) {
        return nullptr;
    }
    return &_entries[static_cast<size_t>(row)];
}

void HistoryWindow::_enable_buttons() {
    const bool chosen = _chosen() != nullptr;
    _open->setEnabled(chosen);
    _compare->setEnabled(chosen);
}

CompareView::CompareView(const QString& old_text, const QString& new_text, const QString& old_title, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("compare_view"));
    setWindowTitle(QStringLiteral("对比"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 560);
    QPlainTextEdit* left = read_only_text(old_text, this);
    QPlainTextEdit* right = read_only_text(new_text, this);
    // Lines removed from the old text are marked on the left, and lines added in the new text are
    // marked on the right; the marked line numbers are kept on the view.
    const LineDiff diff = diff_lines(text_lines(old_text), text_lines(new_text));
    _marked_old = mark_lines(left, diff.removed, QColor(QStringLiteral("#5a1d1d")));
    _marked_new = mark_lines(right, diff.added, QColor(QStringLiteral("#1d4a2a")));
    auto* row = new QHBoxLayout(this);
    row->addWidget(titled(old_title + QStringLiteral("（红色：现在没有的行）"), left, this), 1);
    row->addWidget(titled(QStringLiteral("现在的程序（绿色：新加的行）"), right, this), 1);
}
