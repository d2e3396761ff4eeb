/*
 * Hashes a password with argon2id into the library's encoded text, which carries its own costs and
 * salt, and checks a password against such a text. WipeSecret zeroes a buffer's bytes before
 * clearing it.
 */
#include "core/access/PasswordHash.h"

#include <QRandomGenerator>

#include <argon2.h>

#include <cstring>

namespace {

constexpr quint32 kSaltBytes = 16;
constexpr quint32 kHashBytes = 32;

} // namespace

QByteArray HashPassword(const QByteArray& password, QString* error) {
    // The system generator: the operating system's random source, fit for secrets.
    quint32 salt[kSaltBytes / sizeof(quint32)];
    QRandomGenerator::system()->fillRange(salt);
    // The library sizes the buffer for exactly these costs and lengths. The encoded text can end
    // before the buffer does, so the result is cut at its NUL further down.
    QByteArray encoded(static_cast<qsizetype>(argon2_encodedlen(kPasswordTimeCost,
                                                                kPasswordMemoryKiB, kPasswordLanes,
                                                                kSaltBytes, kHashBytes, Argon2_id)),
                       '\0');
    const int result = argon2id_hash_encoded(
        kPasswordTimeCost, kPasswordMemoryKiB, kPasswordLanes, password.constData(),
        static_cast<size_t>(password.size()), salt, kSaltBytes, kHashBytes, encoded.data(),
        static_cast<size_t>(encoded.size()));
    if (result != ARGON2_OK) {
        if (error)
            *error = QStringLiteral("无法计算密码的散列: %1")
                         .arg(QString::fromLatin1(argon2_error_message(result)));
        return {};
    }
    // Drops the NUL and any unused bytes, so the caller gets the encoded text alone.
    encoded.truncate(static_cast<qsizetype>(std::strlen(encoded.constData())));
    return encoded;
}

bool VerifyPassword(const QByteArray& encoded, const QByteArray& password) {
    // Any other prefix is refused before the library parses it, including the other argon2
    // variants and an empty text.
    if (!encoded.startsWith("$argon2id$"))
        return false;
    // The library reads a NUL-terminated text: QByteArray keeps one after its bytes.
    return argon2id_verify(encoded.constData(), password.constData(),
                           static_cast<size_t>(password.size())) == ARGON2_OK;
}

void WipeSecret(QByteArray& secret) {
    if (!secret.isEmpty())
        explicit_bzero(secret.data(), static_cast<size_t>(secret.size()));
    secret.clear();
}
