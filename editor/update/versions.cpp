/*
 * Turns dotted version texts into vectors of whole numbers and compares them element by element as
 * std::vector does. json_text renders any JSON value as the text the update windows show.
 */
#include "update/versions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>
#include <limits>

namespace {

// A whole number with an optional sign; digits of any script count, as they read.
// Numbers too large for the sequence stop at the largest one it holds.
long long read_part(const QString& part) {
    // Trimmed, so " 10 " reads as 10.
    const QString text = part.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        i = 1;
    }
    // An empty part or a lone sign counts as 0, so "1..2" gives {1, 0, 2}.
    if (i == text.size()) {
        return 0;
    }
    constexpr long long limit = std::numeric_limits<long long>::max();
    long long value = 0;
    for (; i < text.size(); ++i) {
        const int digit = text[i].digitValue();
        // Any character that is not a digit makes the whole part 0, so "3rc1" gives 0.
        if (!text[i].isDigit() || digit < 0) {
            return 0;
        }
        // The check comes before the multiplication, so a part that would overflow stays at the
        // largest long long.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return negative ? -value : value;
}

}  // namespace

std::vector<long long> _version_tuple(const QString& version) {
    std::vector<long long> numbers;
    for (const QString& part : version.split(u'.')) {
        numbers.push_back(read_part(part));
    }
    return numbers;
}

bool is_newer_version(const QString& published, const QString& current) {
    // The comparison is lexicographic, so {1, 9} < {1, 10} and {1, 2} < {1, 2, 0}.
    return _version_tuple(current) < _version_tuple(published);
}

QString json_text(const QJsonValue& value, const QString& fallback) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        // Uses the fewest digits that read back to the same double, so 2.0 gives "2" and 1.5 gives
        // "1.5".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return fallback;
}
