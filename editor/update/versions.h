#pragma once
// Version numbers of the update check, without any widget: the published version is
// newer only when its dotted numbers are, so 1.10 comes after 1.9.

#include <QJsonValue>
#include <QString>
#include <vector>

// The dotted parts of `version` as whole numbers; a part that does not read as one
// (blanks around it allowed) counts as 0.
std::vector<long long> _version_tuple(const QString& version);

// True when `published` is a higher sequence than `current`; a sequence that is the
// beginning of a longer one is the lower of the two.
bool is_newer_version(const QString& published, const QString& current);

// The text form of a JSON value as the version document gives it: a text as it is, a
// number in its shortest form (1.5, 2), true/false by name, and `fallback` when absent or null.
QString json_text(const QJsonValue& value, const QString& fallback);
