/*
 * Checks Ed25519 signatures with OpenSSL's EVP one-shot verification. Both entry points funnel
 * into verify_bytes, which first checks the key and signature lengths, then builds the key from
 * raw bytes and verifies. Success gives nullopt; every failure gives a message for the user. The
 * file form maps the file rather than reading it.
 */
#include "update/signature.h"

#include <openssl/evp.h>

#include <QFile>
#include <memory>

namespace {

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

const unsigned char* bytes_of(const QByteArray& bytes) {
    // This reinterprets the buffer without copying it. The pointer is valid only while the
    // QByteArray lives unchanged.
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

std::optional<QString> verify_bytes(const unsigned char* data, size_t size, const QByteArray& signature,
                                    const QByteArray& public_key) {
    // Lengths are checked before OpenSSL is called. For example, a 63-byte signature yields the
    // message naming 64 expected and 63 received.
    if (public_key.size() != ED25519_PUBLIC_KEY_SIZE) {
        return QStringLiteral("这个版本没有配置发布者的公钥，无法确认安装程序的来源。");
    }
    if (signature.size() != ED25519_SIGNATURE_SIZE) {
        return QStringLiteral("安装程序的签名格式不对（应为 %1 字节的 Ed25519 签名，收到 %2 字节）。")
            .arg(ED25519_SIGNATURE_SIZE)
            .arg(signature.size());
    }
    // The unique_ptrs free the key and context on every return path.
    PkeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes_of(public_key),
                                            static_cast<size_t>(public_key.size())),
                &EVP_PKEY_free);
    MdCtxPtr context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, so the digest and engine arguments are null.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return QStringLiteral("无法检查安装程序的签名（发布者公钥无效）。");
    }
    // Ed25519 takes the whole message at once: there is no streaming form.
    if (EVP_DigestVerify(context.get(), bytes_of(signature), static_cast<size_t>(signature.size()), data, size) !=
        1) {
        return QStringLiteral("安装程序的签名不正确：文件不是发布者签发的，或在传输中被改动。");
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> verify_ed25519(const QByteArray& data, const QByteArray& signature,
                                      const QByteArray& public_key) {
    return verify_bytes(bytes_of(data), static_cast<size_t>(data.size()), signature, public_key);
}

std::optional<QString> verify_file_ed25519(const QString& path, const QByteArray& signature,
                                           const QByteArray& public_key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("无法读取下载的安装程序：%1").arg(file.errorString());
    }
    // Mapping zero bytes fails, so an empty file is verified as an empty message through a pointer
    // to a static byte.
    if (file.size() == 0) {
        static const unsigned char nothing = 0;
        return verify_bytes(&nothing, 0, signature, public_key);
    }
    // Mapped rather than read, so a large installer is not copied into memory.
    const uchar* mapped = file.map(0, file.size());
    if (mapped == nullptr) {
        return QStringLiteral("无法读取下载的安装程序：%1").arg(file.errorString());
    }
    std::optional<QString> failure = verify_bytes(mapped, static_cast<size_t>(file.size()), signature, public_key);
    // The mapping is released only after verification has finished reading it.
    file.unmap(const_cast<uchar*>(mapped));
    return failure;
}
