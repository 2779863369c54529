/*
 * Reads and writes program files as UTF-8 text and keeps a SHA-1 digest of their raw bytes.
 * read_ovk decodes through decode_ovk and records the digest of the bytes it read. write_ovk hands
 * back the digest only when the write succeeds. ovk_digest_on_disk hashes the file again for
 * comparison.
 */
#include "files/ovk_file.h"

#include "files/atomic_write.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringDecoder>

namespace {

// Tells two versions of a file apart; nothing here defends against forgery.
QByteArray digest_of(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

}  // namespace

OvkText decode_ovk(const QByteArray& bytes) {
    QByteArrayView body(bytes);
    if (body.startsWith("\xEF\xBB\xBF")) {
        body = body.sliced(3);
    }
    // Keep a second mark, should there be one: only the first is the file's marker.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decode(body);
    if (decode.hasError()) {
        return {false, QString(), QStringLiteral("文件不是有效的 UTF-8 文本"), QByteArray()};
    }
    // CRLF is replaced first, so each pair becomes one line end; then a lone CR becomes one too.
    // For example, "a\r\nb\rc" gives "a\nb\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return {true, text, QString(), QByteArray()};
}

OvkText read_ovk(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {false, QString(), file.errorString(), QByteArray()};
    }
    const QByteArray bytes = file.readAll();
    OvkText result = decode_ovk(bytes);
    if (!result.ok) {
        result.error += QStringLiteral("：") + path;
    }
    // The digest covers the raw bytes, BOM and CRs included, so it matches ovk_digest_on_disk for
    // an unchanged file.
    result.digest = digest_of(bytes);
    return result;
}

QString write_ovk(const QString& path, const QString& text, QByteArray* digest) {
    const QByteArray bytes = text.toUtf8();
    const QString failure = atomic_write(path, bytes);
    if (failure.isEmpty() && digest != nullptr) {
        *digest = digest_of(bytes);
    }
    return failure;
}

std::optional<QByteArray> ovk_digest_on_disk(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&file)) {
        return std::nullopt;
    }
    return hash.result();
}
