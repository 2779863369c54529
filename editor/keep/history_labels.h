#pragma once
// The words of the run-history list: when a version was stored, as a child says it
// ("今天 14:05", "昨天 09:30"), and how much it changed ("+3 行 −1 行").

#include <QDateTime>
#include <QString>

// `when` as seen at `now`: today and yesterday by name, older days by date.
QString history_time_label(const QDateTime& when, const QDateTime& now);

// Lines added and removed since the version before; the first version says so.
QString change_summary(int added, int removed, bool first);
