/*
 * Reading goes from the file's bytes through decode_ovk; writing hands the UTF-8 bytes to
 * atomic_write. Both report a failure as text.
 */
#include "ovk_file.h"

#include "atomic_write.h"

#include <QFile>
#include <QStringDecoder>

OvkText decode_ovk(const QByteArray& bytes) {
    QByteArrayView body(bytes);
    if (body.startsWith("\xEF\xBB\xBF")) {
        body = body.sliced(3);
    }
    // Keep a second mark, should there be one: only the first is the file's marker.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decode(body);
    // With invalid bytes, the whole decoded text is thrown away and only the error is returned.
    if (decode.hasError()) {
        return {false, QString(), QStringLiteral("文件不是有效的 UTF-8 文本")};
    }
    // CR LF is replaced first: "a\r\nb" becomes "a\nb"; in the other order it would become
    // "a\n\nb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return {true, text, QString()};
}

OvkText read_ovk(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {false, QString(), file.errorString()};
    }
    OvkText result = decode_ovk(file.readAll());
    if (!result.ok) {
        // The path is appended so that the message names the file.
        result.error += QStringLiteral("：") + path;
    }
    return result;
}

QString write_ovk(const QString& path, const QString& text) {
    // toUtf8 writes no byte-order mark.
    return atomic_write(path, text.toUtf8());
}
