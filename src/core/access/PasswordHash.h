#pragma once

#include <QByteArray>
#include <QString>

// Passwords are kept only as argon2id hashes in the library's encoded form
// ("$argon2id$v=19$m=...,t=...,p=...$salt$hash"), each with a random salt of its own.

// The cost of each new hash: 2 passes over 19 MiB, one lane.
inline constexpr quint32 kPasswordTimeCost = 2;
inline constexpr quint32 kPasswordMemoryKiB = 19 * 1024;
inline constexpr quint32 kPasswordLanes = 1;

// The encoded hash of the password; empty on a failure, which *error (when given) tells.
QByteArray HashPassword(const QByteArray& password, QString* error = nullptr);
// True when the password is the one the encoded hash was made from; false for any other
// password and for a text that is no encoded argon2id hash.
bool VerifyPassword(const QByteArray& encoded, const QByteArray& password);

// Overwrites a secret's bytes before its buffer is let go.
void WipeSecret(QByteArray& secret);
