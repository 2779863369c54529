#pragma once
// Ed25519 signatures of downloaded installers, checked with OpenSSL's libcrypto.
//
// The publisher signs the installer's bytes with its private key
// (`openssl pkeyutl -sign -rawin -inkey key.pem -in setup -out setup.sig`); the editor
// holds the matching 32-byte public key, given at build time, and runs nothing whose
// signature does not verify against it.

#include <QByteArray>
#include <QString>
#include <optional>

inline constexpr int ED25519_PUBLIC_KEY_SIZE = 32;
inline constexpr int ED25519_SIGNATURE_SIZE = 64;

// Nothing when `signature` (64 raw bytes) is a valid Ed25519 signature of `data` by
// `public_key` (32 raw bytes); otherwise why not, in the words the update box shows.
std::optional<QString> verify_ed25519(const QByteArray& data, const QByteArray& signature,
                                      const QByteArray& public_key);

// The same for the whole content of the file at `path`.
std::optional<QString> verify_file_ed25519(const QString& path, const QByteArray& signature,
                                           const QByteArray& public_key);
