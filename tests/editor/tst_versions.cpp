// Version numbers of the update check, without a QApplication: dotted parts compared as
// numbers, and the text form of the document's values.

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <vector>

#include "update/versions.h"

using Numbers = std::vector<long long>;
// Registers the vector alias with Qt's meta-type system so QTest can hold it in a data column and
// QFETCH can read it back.
Q_DECLARE_METATYPE(Numbers)

class TestVersions : public QObject {
    Q_OBJECT

private slots:
    // Rows show how _version_tuple splits on dots and reads each part. A part that does not read
    // as a whole integer after trimming becomes 0, so "1.2beta" gives {1, 0} and "1 0.2" gives {0,
    // 2}. An empty string still yields one part, {0}.
    void version_tuple_reads_numbers_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<Numbers>("numbers");
        QTest::addRow("two parts") << QStringLiteral("1.2") << Numbers{1, 2};
        QTest::addRow("two digits") << QStringLiteral("1.10") << Numbers{1, 10};
        QTest::addRow("three parts") << QStringLiteral("1.2.0") << Numbers{1, 2, 0};
        QTest::addRow("blanks around parts") << QStringLiteral(" 1 . 2 ") << Numbers{1, 2};
        QTest::addRow("letters only") << QStringLiteral("abc") << Numbers{0};
        QTest::addRow("letters in the middle") << QStringLiteral("1.x.3") << Numbers{1, 0, 3};
        QTest::addRow("letters after digits") << QStringLiteral("1.2beta") << Numbers{1, 0};
        QTest::addRow("empty") << QString() << Numbers{0};
        QTest::addRow("empty part") << QStringLiteral("1..2") << Numbers{1, 0, 2};
        QTest::addRow("blank inside a part") << QStringLiteral("1 0.2") << Numbers{0, 2};
        // A leading sign is read with the digits, so "-1" stays negative and "+2" is plain 2. A
        // sign with no digits becomes 0.
        QTest::addRow("signs") << QStringLiteral("-1.+2") << Numbers{-1, 2};
        QTest::addRow("sign alone") << QStringLiteral("+.-") << Numbers{0, 0};
        // Full-width digits count as digits, so these parts read as ordinary numbers.
        QTest::addRow("full-width digits") << QStringLiteral("１.２") << Numbers{1, 2};
        // A part beyond the range of long long is expected at the type's maximum rather than at 0,
        // and the next part still reads normally.
        QTest::addRow("larger than the sequence holds")
            << QStringLiteral("99999999999999999999.1") << Numbers{9223372036854775807LL, 1};
    }
    // The whole vector is compared, so the number of parts matters as well as their values.
    void version_tuple_reads_numbers() {
        QFETCH(QString, version);
        QFETCH(Numbers, numbers);
        QCOMPARE(_version_tuple(version), numbers);
    }

    // Rows for is_newer_version(published, current). The parts are compared as numbers, so 1.10
    // beats 1.9. When one version is a prefix of the other, the longer one counts as newer: 1.2.0
    // is newer than 1.2. Equal versions are not newer.
    void newer_compares_numbers_data() {
        QTest::addColumn<QString>("published");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        QTest::addRow("1.10 after 1.9") << QStringLiteral("1.10") << QStringLiteral("1.9") << true;
        QTest::addRow("1.9 before 1.10") << QStringLiteral("1.9") << QStringLiteral("1.10") << false;
        QTest::addRow("1.2.0 after 1.2") << QStringLiteral("1.2.0") << QStringLiteral("1.2") << true;
        QTest::addRow("1.2 before 1.2.0") << QStringLiteral("1.2") << QStringLiteral("1.2.0") << false;
        QTest::addRow("same") << QStringLiteral("1.2") << QStringLiteral("1.2") << false;
        QTest::addRow("next minor") << QStringLiteral("1.3") << QStringLiteral("1.2") << true;
        QTest::addRow("next major") << QStringLiteral("2") << QStringLiteral("1.2") << true;
        // The first parts are equal, so the second decides: 2 is less than 10. That makes 1.2.1
        // older than 1.10 even though it has more parts.
        QTest::addRow("first part decides") << QStringLiteral("1.2.1") << QStringLiteral("1.10") << false;
        // "abc" reads as {0}, which is below {1, 2}. Against "0" it is equal, so it is still not
        // newer.
        QTest::addRow("letters never newer") << QStringLiteral("abc") << QStringLiteral("1.2") << false;
        QTest::addRow("letters against 0") << QStringLiteral("abc") << QStringLiteral("0") << false;
        // A published "0" reads as {0}, below 1.2, so no update is reported.
        QTest::addRow("missing version") << QStringLiteral("0") << QStringLiteral("1.2") << false;
    }
    void newer_compares_numbers() {
        QFETCH(QString, published);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(is_newer_version(published, current), newer);
    }

    // Rows for json_text, which turns a JSON value into text or returns the fallback. Strings pass
    // through, numbers print in shortest form, booleans print capitalised, null and absent keys
    // give the fallback, and arrays print as compact JSON.
    void json_text_of_document_values_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("text");
        QTest::addRow("text") << QByteArray("{\"v\": \"1.10\"}") << QStringLiteral("1.10");
        QTest::addRow("whole number") << QByteArray("{\"v\": 2}") << QStringLiteral("2");
        QTest::addRow("number with a fraction") << QByteArray("{\"v\": 1.5}") << QStringLiteral("1.5");
        // The unquoted 1.10 is a JSON number, parsed to the double 1.1, so its text has lost the
        // trailing zero. A version sent this way would compare as 1.1.
        QTest::addRow("number keeps no trailing zero") << QByteArray("{\"v\": 1.10}") << QStringLiteral("1.1");
        QTest::addRow("truth value") << QByteArray("{\"v\": true}") << QStringLiteral("True");
        QTest::addRow("null") << QByteArray("{\"v\": null}") << QStringLiteral("fallback");
        QTest::addRow("absent") << QByteArray("{\"w\": \"1\"}") << QStringLiteral("fallback");
        QTest::addRow("list") << QByteArray("{\"v\": [1, 2]}") << QStringLiteral("[1,2]");
    }
    void json_text_of_document_values() {
        QFETCH(QByteArray, document);
        QFETCH(QString, text);
        // A key that is not there makes value() return an undefined QJsonValue, which the "absent"
        // row expects to be handled like null.
        const QJsonObject object = QJsonDocument::fromJson(document).object();
        QCOMPARE(json_text(object.value(QStringLiteral("v")), QStringLiteral("fallback")), text);
    }
};

QTEST_APPLESS_MAIN(TestVersions)
#include "tst_versions.moc"
