// The run-history list's words for times and changes.

#include "keep/history_labels.h"

QString history_time_label(const QDateTime& when, const QDateTime& now) {
    const QString clock = when.toString(QStringLiteral("HH:mm"));
    // Counted in calendar days, not hours: 23:50 seen at 00:10 the next day is yesterday. A date
    // after now falls through to the date forms.
    const qint64 days = when.date().daysTo(now.date());
    if (days == 0) {
        return QStringLiteral("今天 %1").arg(clock);
    }
    if (days == 1) {
        return QStringLiteral("昨天 %1").arg(clock);
    }
    if (when.date().year() == now.date().year()) {
        return QStringLiteral("%1月%2日 %3").arg(when.date().month()).arg(when.date().day()).arg(clock);
    }
    return QStringLiteral("%1年%2月%3日 %4")
        .arg(when.date().year())
        .arg(when.date().month())
        .arg(when.date().day())
        .arg(clock);
}

QString change_summary(int added, int removed, bool first) {
    // first wins over the counts, so the oldest version never shows them.
    if (first) {
        return QStringLiteral("最早的版本");
    }
    if (added == 0 && removed == 0) {
        return QStringLiteral("没有改动");
    }
    return QStringLiteral("+%1 行 −%2 行").arg(added).arg(removed);
}
