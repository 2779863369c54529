// The table of a running program's variables.

#include "watch/VariablesPane.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "look/Accessibility.h"
#include "look/Theme.h"

namespace {

// A changed row stays highlighted for one second after its latest change.
constexpr auto FLASH = std::chrono::milliseconds(1000);
// Changes that arrive within 50 ms of the first are shown together.
constexpr int GATHER_MS = 50;
const QColor LIT(0x6a, 0x5a, 0x10);

// The changes of `later` over those of `earlier`, both by name.
void merge(vok::VarChanges& earlier, const vok::VarChanges& later) {
    // The later change wins for each name. A later set drops an earlier gone or set of that name,
    // and a later gone drops an earlier set. So earlier set x plus later gone x leaves only gone
    // x. Each name ends up in at most one of the two lists.
    for (const vok::VarChange& change : later.set) {
        std::erase(earlier.gone, change.name);
        const auto same = [&](const vok::VarChange& old) { return old.name == change.name; };
        std::erase_if(earlier.set, same);
        earlier.set.push_back(change);
    }
    for (const std::string& name : later.gone) {
        std::erase_if(earlier.set, [&](const vok::VarChange& old) { return old.name == name; });
        earlier.gone.push_back(name);
    }
}

void describe(QTreeWidgetItem* item) {
    // Screen readers read a row as one sentence.
    item->setData(0, Qt::AccessibleTextRole, QStringLiteral("%1 = %2").arg(item->text(0), item->text(1)));
}

}  // namespace

VariablesPane::VariablesPane(QWidget* parent) : QWidget(parent), _table(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("variables_pane"));
    setAccessibleName(QStringLiteral("📊 变量"));
    _table->setObjectName(QStringLiteral("variables_table"));
    _table->setAccessibleName(QStringLiteral("📊 变量"));
    _table->setAccessibleDescription(QStringLiteral("程序的变量和它们的值，按名字排序"));
    _table->setColumnCount(2);
    _table->setHeaderLabels({QStringLiteral("变量"), QStringLiteral("值")});
    _table->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Shows the expand arrow on list rows, whose items are child rows.
    _table->setRootIsDecorated(true);
    _table->setUniformRowHeights(true);
    _table->setFont(theme::mono_font(10));
    _table->setFocusPolicy(Qt::ClickFocus);
    // Dark like the console beside it.
    _table->setStyleSheet(
        QStringLiteral("QTreeWidget { background: #1a1a2e; color: #d4d4d4; border: none;"
                       " selection-background-color: #094771; }"
                       " QHeaderView::section { background: #252526; color: #888; border: none; padding: 2px 4px; }") +
        theme::scroll_bar_style());
    name_scroll_bars(_table, QStringLiteral("变量"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_table);

    // The first change starts this single-shot timer; later ones join _pending until it fires.
    _gather.setSingleShot(true);
    _gather.setInterval(GATHER_MS);
    connect(&_gather, &QTimer::timeout, this, &VariablesPane::_show_pending);
    // The fader ticks every 100 ms and runs only while some row is highlighted.
    _fader.setInterval(100);
    connect(&_fader, &QTimer::timeout, this, &VariablesPane::_fade);
}

void VariablesPane::take(const vok::VarChanges& changes, bool now) {
    // Merged even when showing at once, so anything still gathered is shown along with it.
    merge(_pending, changes);
    if (now) {
        _gather.stop();
        _show_pending();
    } else if (!_gather.isActive()) {
        _gather.start();
    }
}

void VariablesPane::clear() {
    _gather.stop();
    // Dropping the gathered changes keeps a stopped timer's batch out of the next run's table.
    _pending = {};
    _lit.clear();
    _table->clear();
}

QStringList VariablesPane::names() const {
    QStringList names;
    for (int i = 0; i < _table->topLevelItemCount(); ++i) {
        names << _table->topLevelItem(i)->text(0);
    }
    return names;
}

QTreeWidgetItem* VariablesPane::row(const QString& name) const {
    for (int i = 0; i < _table->topLevelItemCount(); ++i) {
        if (_table->topLevelItem(i)->text(0) == name) {
            return _table->topLevelItem(i);
        }
    }
    return nullptr;
}

bool VariablesPane::flashing(const QString& name) const {
    return _lit.contains(name);
}

void VariablesPane::_show_pending() {
    vok::VarChanges shown;
    // The swap empties _pending before the rows change, so it starts fresh for the next batch.
    std::swap(shown, _pending);
    for (const std::string& name : shown.gone) {
        _remove(QString::fromStdString(name));
    }
    for (const vok::VarChange& change : shown.set) {
        _apply(change);
    }
}

void VariablesPane::_apply(const vok::VarChange& change) {
    const QString name = QString::fromStdString(change.name);
    QTreeWidgetItem* item = row(name);
    if (item == nullptr) {
        // In its place by name, not at the bottom.
        int at = 0;
        // Moves to the first row whose name does not sort before this one. With rows a and c, a
        // new b is inserted at index 1.
        while (at < _table->topLevelItemCount() && _table->topLevelItem(at)->text(0) < name) {
            ++at;
        }
        item = new QTreeWidgetItem(QStringList{name, QString()});
        _table->insertTopLevelItem(at, item);
    }
    item->setText(1, QString::fromStdString(change.text));
    // The tooltip carries the full value when the column is too narrow to show it.
    item->setToolTip(1, item->text(1));
    describe(item);
    _fill_items(item, change);
    _flash(item, name);
}

void VariablesPane::_remove(const QString& name) {
    delete row(name);
    _lit.remove(name);
}

void VariablesPane::_fill_items(QTreeWidgetItem* row, const vok::VarChange& change) {
    // Old child rows are detached and deleted, then rebuilt from this change. A value that is not
    // a list is left with none.
    qDeleteAll(row->takeChildren());
    if (!change.is_list) {
        return;
    }
    // Numbered from 0, as the language counts the places of a list.
    QList<QTreeWidgetItem*> items;
    for (std::size_t i = 0; i < change.items.size(); ++i) {
        auto* item = new QTreeWidgetItem(
            QStringList{QStringLiteral("[%1]").arg(i), QString::fromStdString(change.items[i])});
        describe(item);
        items << item;
    }
    // When fewer items came than the list holds, a final row gives the full count. For example,
    // 100 items of 1000 give [0] to [99] and then "… 共 1000 项".
    if (change.item_count > change.items.size()) {
        auto* more = new QTreeWidgetItem(QStringList{QStringLiteral("… 共 %1 项").arg(change.item_count), QString()});
        describe(more);
        items << more;
    }
    row->addChildren(items);
}

void VariablesPane::_flash(QTreeWidgetItem* row, const QString& name) {
    // A repeated change pushes the deadline to one second from now.
    _lit.insert(name, std::chrono::steady_clock::now() + FLASH);
    row->setBackground(0, LIT);
    row->setBackground(1, LIT);
    if (!_fader.isActive()) {
        _fader.start();
    }
}

void VariablesPane::_fade() {
    const auto now = std::chrono::steady_clock::now();
    for (auto it = _lit.begin(); it != _lit.end();) {
        if (it.value() > now) {
            ++it;
            continue;
        }
        // A row no longer in the table is simply skipped.
        if (QTreeWidgetItem* item = row(it.key())) {
            item->setBackground(0, QBrush());
            item->setBackground(1, QBrush());
        }
        // erase returns the next entry, so the loop continues without skipping one.
        it = _lit.erase(it);
    }
    // The timer stops as soon as nothing is highlighted.
    if (_lit.isEmpty()) {
        _fader.stop();
    }
}
