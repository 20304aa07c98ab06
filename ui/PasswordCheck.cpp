/*
 * Checks the administrator password against one of two stored forms, and creates the hashed form.
 * CheckAdminPassword chooses the form by the prefix. A hashed value is parsed into iterations,
 * salt and hash, derived again with PBKDF2-SHA256, and compared without an early exit. Otherwise,
 * a stored digit string is compared with the entry's bytes in the code page, written as
 * three-digit codes.
 */
#include "ui/PasswordCheck.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QPasswordDigestor>
#include <QRandomGenerator>

#include <cstdio>
#include <optional>

namespace ui {

namespace {

constexpr qsizetype SaltBytes = 16;
constexpr qsizetype HashBytes = 32;

// Compares without an early exit, so the time taken tells nothing about
// where the texts differ.
bool SameBytes(const QByteArray& A, const QByteArray& B) {
    // A length mismatch exits early, so the time taken reveals only whether the lengths differ.
    if (A.size() != B.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < A.size(); ++i) diff |= static_cast<unsigned char>(A[i] ^ B[i]);
    return diff == 0;
}

bool AllDigits(const std::string& Text) {
    if (Text.empty()) return false;
    for (char c : Text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

QByteArray Derive(const std::string& Password, const QByteArray& Salt, int Iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, QByteArray::fromStdString(Password), Salt,
                                              Iterations, HashBytes);
}

bool CheckHashed(const std::string& Entry, const std::string& Stored) {
    const QList<QByteArray> fields =
        QByteArray::fromStdString(Stored.substr(std::string(PasswordHashPrefix).size())).split('$');
    if (fields.size() != 3) return false;
    bool ok = false;
    const qlonglong iterations = fields[0].toLongLong(&ok);
    // The upper bound keeps the later cast to int in range.
    if (!ok || iterations < 1 || iterations > PasswordHashMaxIterations) return false;
    const auto salt = QByteArray::fromBase64Encoding(fields[1], QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(fields[2], QByteArray::AbortOnBase64DecodingErrors);
    // The decoded hash must have the 32-byte length that Derive produces, or no entry could match
    // it.
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() != HashBytes) return false;
    return SameBytes(Derive(Entry, salt.decoded, static_cast<int>(iterations)), hash.decoded);
}

// The character-code form of Entry as it was made where each character was
// a byte of CodePage: each byte's value as three decimal digits, joined.
// None when the code page cannot hold Entry.
std::optional<std::string> CodePageCharCodes(const std::string& Entry, const std::string& CodePage) {
    const std::optional<std::string> bytes = platform::text::FromUtf8(Entry, CodePage);
    if (!bytes) return std::nullopt;
    std::string codes;
    for (const char byte : *bytes) {
        char digits[4];
        // Writes each byte as three digits, from 000 to 255, which fits the four-character buffer
        // with its terminator. For example, "AB" becomes "065066".
        std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(static_cast<unsigned char>(byte)));
        codes += digits;
    }
    return codes;
}

}  // namespace

bool CheckAdminPassword(const std::string& Entry, const std::string& Stored, const std::string& CodePage) {
    if (Entry.empty()) return false;
    if (Stored.rfind(PasswordHashPrefix, 0) == 0) return CheckHashed(Entry, Stored);
    // Values such as "-1", which contain something other than digits, are refused before the entry
    // is converted.
    if (!AllDigits(Stored)) return false;
    const std::optional<std::string> codes = CodePageCharCodes(Entry, CodePage);
    return codes && SameBytes(QByteArray::fromStdString(*codes), QByteArray::fromStdString(Stored));
}

std::string HashAdminPassword(const std::string& Password, std::int32_t Iterations) {
    // The 16 salt bytes are filled as four 32-bit words from the system's random generator.
    quint32 words[SaltBytes / sizeof(quint32)];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray salt(reinterpret_cast<const char*>(words), SaltBytes);
    const QByteArray hash = Derive(Password, salt, Iterations);
    // Writes the format that CheckHashed parses back: the prefix, then the iterations, salt and
    // hash separated by '$'.
    return std::string(PasswordHashPrefix) + std::to_string(Iterations) + "$" + salt.toBase64().toStdString() + "$" +
           hash.toBase64().toStdString();
}

}  // namespace ui
