#pragma once
// A throwaway Ed25519 key for the tests: made afresh by each test run, it signs the
// test installers in place of the publisher's key.

#include <openssl/evp.h>

#include <QByteArray>
#include <memory>

class TestSigningKey {
public:
    TestSigningKey() : _key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {}

    // The 32 raw bytes of the public half.
    QByteArray public_key() const {
        QByteArray raw(32, '\0');
        size_t size = static_cast<size_t>(raw.size());
        EVP_PKEY_get_raw_public_key(_key.get(), reinterpret_cast<unsigned char*>(raw.data()), &size);
        raw.resize(static_cast<qsizetype>(size));
        return raw;
    }

    // The 64-byte signature of `data`.
    QByteArray sign(const QByteArray& data) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        QByteArray signature(64, '\0');
        size_t size = static_cast<size_t>(signature.size());
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, _key.get());
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size()));
        signature.resize(static_cast<qsizetype>(size));
        return signature;
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> _key;
};
