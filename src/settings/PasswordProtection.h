#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>

#include <openssl/types.h>

#include <optional>

// Account passwords as the Windows build stores them in the settings file:
// an MFC-archived CString, RC2-encrypted with a CryptoAPI-derived key,
// written as lowercase hex.
class PasswordProtection {
public:
    // Key string the Windows build ships with, used until a setting overrides it.
    static constexpr QLatin1StringView defaultKeyString{"Kq3xPd8e"};

    explicit PasswordProtection(const QString &keyString);

    // False when the legacy OpenSSL provider is missing; callers then keep
    // passwords as they stand.
    bool isAvailable() const;

    // Lowercase hex of the cipher text; nullopt when the cipher is unavailable.
    std::optional<QString> protect(const QString &password) const;
    // nullopt when the text does not decrypt to an archived string, e.g. a
    // password typed in clear.
    std::optional<QString> unprotect(const QString &storedHex) const;
    std::optional<QString> unprotectBytes(const QByteArray &cipher) const;

    // Building blocks, public so they can be checked against known answers.
    static QByteArray providerKeyFromHash(const QByteArray &md5Hash);
    static QByteArray archiveString(const QString &text);
    static std::optional<QString> unarchiveString(const QByteArray &archive);
    static QByteArray parseStoredHex(const QString &text);
    static std::optional<QByteArray> readProfileStruct(const QString &text, int size);

private:
    QByteArray m_key; // empty when unavailable
};

namespace PasswordCrypto {

// Private library context holding the legacy and default providers, so the
// rest of the process keeps its own OpenSSL configuration. nullptr when the
// legacy provider cannot be loaded.
OSSL_LIB_CTX *library();

// RC2-CBC with a zero IV. The effective key length is independent of the
// key length, which is what CryptoAPI keys need.
std::optional<QByteArray> rc2Cbc(const QByteArray &key, int effectiveBits, const QByteArray &data,
                                 bool encrypt, bool padding = true);

} // namespace PasswordCrypto
