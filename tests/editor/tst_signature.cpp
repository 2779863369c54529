// Ed25519 verification of downloaded installers, without a QApplication: a published
// test vector, signatures made here with a throwaway key, and damaged ones.

#include <QTemporaryDir>
#include <QtTest>

#include "ed25519_test_key.h"
#include "update/signature.h"

namespace {

// The first test vector of RFC 8032 (section 7.1): the empty message.
const QByteArray RFC_PUBLIC_KEY =
    QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
const QByteArray RFC_SIGNATURE = QByteArray::fromHex(
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24"
    "655141438e7a100b");

// One message covers every signature that does not match, whatever the cause, and it is compared
// whole.
const QString WRONG = QStringLiteral("安装程序的签名不正确：文件不是发布者签发的，或在传输中被改动。");

// Flips the lowest bit of one byte; the array is taken by value, so the caller's copy stays
// unchanged.
QByteArray flipped(QByteArray bytes, qsizetype at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
}

}  // namespace

class TestSignature : public QObject {
    Q_OBJECT

private slots:
    // Both keys are made fresh on each call, so signatures differ between runs, but each row is
    // consistent within itself; an empty failure string means the check passes.
    void verify_data() {
        const TestSigningKey key;
        const TestSigningKey other;
        const QByteArray installer("#!/bin/sh\necho installing\n");
        const QByteArray good = key.sign(installer);

        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QByteArray>("public_key");
        QTest::addColumn<QString>("failure");
        QTest::addRow("published vector") << QByteArray() << RFC_SIGNATURE << RFC_PUBLIC_KEY << QString();
        QTest::addRow("published vector, one bit of the key changed")
            << QByteArray() << RFC_SIGNATURE << flipped(RFC_PUBLIC_KEY, 5) << WRONG;
        QTest::addRow("signed here") << installer << good << key.public_key() << QString();
        QTest::addRow("one byte of the file changed") << flipped(installer, 3) << good << key.public_key() << WRONG;
        QTest::addRow("one byte added to the file") << installer + "\n" << good << key.public_key() << WRONG;
        QTest::addRow("one byte of the signature changed")
            << installer << flipped(good, 40) << key.public_key() << WRONG;
        QTest::addRow("signed by another key") << installer << other.sign(installer) << key.public_key() << WRONG;
        // A signature of the wrong length gets its own message, naming the byte count received,
        // instead of the mismatch message.
        QTest::addRow("signature cut short")
            << installer << good.left(63) << key.public_key()
            << QStringLiteral("安装程序的签名格式不对（应为 64 字节的 Ed25519 签名，收到 63 字节）。");
        QTest::addRow("empty signature") << installer << QByteArray() << key.public_key()
                                         << QStringLiteral("安装程序的签名格式不对（应为 64 字节的 Ed25519 签名，收到 0 字节）。");
        // An empty public key is reported as missing before any signature check.
        QTest::addRow("no key in this build") << installer << good << QByteArray()
                                              << QStringLiteral("这个版本没有配置发布者的公钥，无法确认安装程序的来源。");
    }
    void verify() {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, signature);
        QFETCH(QByteArray, public_key);
        QFETCH(QString, failure);
        // value_or maps "no failure" to an empty string, so a passing row compares equal to its
        // empty failure column.
        QCOMPARE(verify_ed25519(data, signature, public_key).value_or(QString()), failure);

        // The same bytes as a downloaded file.
        QTemporaryDir dir;
        // The file-based check must give the same outcome as the in-memory one for every row, the
        // empty message included.
        QFile file(dir.filePath(QStringLiteral("setup")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
        file.close();
        QCOMPARE(verify_file_ed25519(file.fileName(), signature, public_key).value_or(QString()), failure);
    }

    // An unreadable path fails with a read-error message, not with one of the signature messages.
    void missing_file_is_not_verified() {
        const TestSigningKey key;
        const std::optional<QString> failure =
            verify_file_ed25519(QStringLiteral("/nonexistent/vok/setup"), key.sign(QByteArray()), key.public_key());
        QVERIFY(failure.has_value());
        QVERIFY2(failure->startsWith(QStringLiteral("无法读取下载的安装程序：")), qPrintable(*failure));
    }
};

// The tests need no QApplication, so QTEST_APPLESS_MAIN runs them without one.
QTEST_APPLESS_MAIN(TestSignature)
#include "tst_signature.moc"
