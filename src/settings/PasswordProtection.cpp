/*
 * Turns account passwords into encrypted hex text and back. protect() puts the text into an
 * archive layout, runs it through RC2 and writes hex; unprotect() takes the same steps in reverse.
 * The key is derived once, in the constructor, from the MD5 hash of the key string, and an empty
 * key marks an object that can do neither. Digest and cipher share one OpenSSL context that is
 * built on first use, and failures come back as nullopt. readProfileStruct() stands apart: it
 * needs no key and only decodes hex and checks its checksum.
 */
#include "settings/PasswordProtection.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>

#include <memory>

namespace {

// CryptDeriveKey on the base provider: a 40-bit key from the hash, padded
// to 16 bytes with zero salt, and RC2 limited to 40 effective bits.
constexpr int kHashKeyBytes = 5;
constexpr int kProviderKeyBytes = 16;
constexpr int kEffectiveKeyBits = 40;
constexpr int kRc2BlockBytes = 8;

// Drops the errors our own failures leave on the thread's OpenSSL queue, so
// other OpenSSL users in the process (Qt's TLS) don't pick them up.
class ErrorMark {
public:
    ErrorMark() { ERR_set_mark(); }
    ~ErrorMark() { ERR_pop_to_mark(); }
    // Each mark set has to be popped exactly once; a copy would pop a second time.
    ErrorMark(const ErrorMark &) = delete;
    ErrorMark &operator=(const ErrorMark &) = delete;
};

// Owns the private context, its two providers and the algorithms fetched from them. What could not
// be had stays null, and ready() is then false for the life of the object.
struct Crypto {
    OSSL_LIB_CTX *library = OSSL_LIB_CTX_new();
    OSSL_PROVIDER *legacy = nullptr;
    OSSL_PROVIDER *defaults = nullptr;
    EVP_CIPHER *rc2 = nullptr;
    EVP_MD *md5 = nullptr;

    Crypto()
    {
        // To OpenSSL a null context means the process-wide default one, so going on would load the
        // legacy provider there.
        if (!library)
            return;
        ErrorMark mark;
        legacy = OSSL_PROVIDER_load(library, "legacy");
        // Once a provider is loaded by hand, OpenSSL no longer brings in the default one by
        // itself, and the MD5 fetch below needs it.
        defaults = OSSL_PROVIDER_load(library, "default");
        rc2 = EVP_CIPHER_fetch(library, "RC2-CBC", nullptr);
        md5 = EVP_MD_fetch(library, "MD5", nullptr);
    }
    ~Crypto()
    {
        // Reverse order of construction: algorithms first, then the providers they come from, the
        // context last. The two free calls accept null; the unload calls are guarded.
        EVP_MD_free(md5);
        EVP_CIPHER_free(rc2);
        if (defaults)
            OSSL_PROVIDER_unload(defaults);
        if (legacy)
            OSSL_PROVIDER_unload(legacy);
        OSSL_LIB_CTX_free(library);
    }
    Crypto(const Crypto &) = delete;
    Crypto &operator=(const Crypto &) = delete;

    bool ready() const { return legacy && defaults && rc2 && md5; }
};

const Crypto &crypto()
{
    // Built by the first caller, with other threads waiting until it is done, and destroyed at
    // exit. A failed load is not tried again.
    static const Crypto instance;
    return instance;
}

std::optional<QByteArray> md5(const QByteArray &data)
{
    const Crypto &c = crypto();
    if (!c.ready())
        return std::nullopt;
    ErrorMark mark;
    // The buffer has room for the longest digest OpenSSL knows and is cut below to the length
    // reported, 16 bytes for MD5.
    QByteArray hash(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    if (!EVP_Digest(data.constData(), data.size(), reinterpret_cast<unsigned char *>(hash.data()),
                    &length, c.md5, nullptr))
        return std::nullopt;
    hash.truncate(length);
    return hash;
}

// Low byte first whatever the byte order of the machine: "A" gives 41 00. A character outside the
// 16-bit range goes out as its two surrogates.
QByteArray utf16le(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar ch : text) {
        bytes.append(char(ch.unicode() & 0xff));
        bytes.append(char(ch.unicode() >> 8));
    }
    return bytes;
}

// Appends the lowest bytes of the value, least significant first: 0xfffe in 2 bytes gives FE FF.
void appendLE(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// Reads little-endian numbers one after another. It holds a reference to the array, which
// therefore has to outlive the reader.
class LEReader {
public:
    explicit LEReader(const QByteArray &data) : m_data(data) {}

    // Takes all the bytes asked for or none: with too few left the position stays where it was. At
    // most 4 bytes fit the result.
    std::optional<quint32> take(int bytes)
    {
        if (remaining() < bytes)
            return std::nullopt;
        quint32 value = 0;
        // Without the step through quint8 a signed char of 0x80 or more would fill the higher
        // bytes with ones.
        for (int i = 0; i < bytes; ++i)
            value |= quint32(quint8(m_data[m_pos + i])) << (8 * i);
        m_pos += bytes;
        return value;
    }
    qsizetype remaining() const { return m_data.size() - m_pos; }

private:
    const QByteArray &m_data;
    qsizetype m_pos = 0;
};

int hexDigit(QChar ch)
{
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

namespace PasswordCrypto {

// Null as well when the default provider or one of the two algorithms is missing, since ready()
// asks for all four. The context stays owned by the static instance, so callers must not free it.
OSSL_LIB_CTX *library()
{
    return crypto().ready() ? crypto().library : nullptr;
}

// With padding on, encryption adds 1 to 8 bytes, so 16 bytes become 24, and decryption fails on
// empty data or a bad last block. With padding off, the data length has to be a multiple of 8.
std::optional<QByteArray> rc2Cbc(const QByteArray &key, int effectiveBits, const QByteArray &data,
                                 bool encrypt, bool padding)
{
    const Crypto &c = crypto();
    if (!c.ready() || key.isEmpty())
        return std::nullopt;
    ErrorMark mark;
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                              EVP_CIPHER_CTX_free);
    // The parameter list stores the address of this variable, not its value, so it has to live
    // until the parameters are set.
    size_t keyBits = size_t(effectiveBits);
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_size_t(OSSL_CIPHER_PARAM_RC2_KEYBITS, &keyBits),
        OSSL_PARAM_construct_end(),
    };
    const unsigned char iv[kRc2BlockBytes] = {};
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    // Key length and effective bits have to be set before the key schedule is built.
    if (!ctx || !EVP_CipherInit_ex2(ctx.get(), c.rc2, nullptr, nullptr, encrypt, nullptr)
        || !EVP_CIPHER_CTX_set_key_length(ctx.get(), int(key.size()))
        || !EVP_CIPHER_CTX_set_params(ctx.get(), params)
        || !EVP_CipherInit_ex2(ctx.get(), nullptr, keyBytes, iv, encrypt, nullptr)
        || !EVP_CIPHER_CTX_set_padding(ctx.get(), padding))
        return std::nullopt;

    // One spare block for the padding: 12 bytes get a buffer of 20, the update writes 8, the final
    // call 8 more, and the result is cut to 16.
    QByteArray out(data.size() + kRc2BlockBytes, '\0');
    auto *outBytes = reinterpret_cast<unsigned char *>(out.data());
    int written = 0;
    int finalWritten = 0;
    if (!EVP_CipherUpdate(ctx.get(), outBytes, &written,
                          reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()))
        || !EVP_CipherFinal_ex(ctx.get(), outBytes + written, &finalWritten))
        return std::nullopt;
    out.truncate(written + finalWritten);
    return out;
}

} // namespace PasswordCrypto

PasswordProtection::PasswordProtection(const QString &keyString)
{
    // When hashing fails the key stays empty, which is what isAvailable() tests.
    if (const auto hash = md5(utf16le(keyString)))
        m_key = providerKeyFromHash(*hash);
}

bool PasswordProtection::isAvailable() const
{
    return !m_key.isEmpty();
}

std::optional<QString> PasswordProtection::protect(const QString &password) const
{
    if (!isAvailable())
        return std::nullopt;
    // "ab" is archived as 8 bytes, padded to 16 by the cipher and written as 32 hex digits.
    const auto cipher = PasswordCrypto::rc2Cbc(m_key, kEffectiveKeyBits, archiveString(password), true);
    if (!cipher)
        return std::nullopt;
    return QString::fromLatin1(cipher->toHex());
}

std::optional<QString> PasswordProtection::unprotect(const QString &storedHex) const
{
    return unprotectBytes(parseStoredHex(storedHex));
}

// A wrong key or foreign data mostly fails on the padding; what gets past that still has to match
// the markers and the exact length in unarchiveString().
std::optional<QString> PasswordProtection::unprotectBytes(const QByteArray &cipher) const
{
    if (!isAvailable())
        return std::nullopt;
    const auto plain = PasswordCrypto::rc2Cbc(m_key, kEffectiveKeyBits, cipher, false);
    if (!plain)
        return std::nullopt;
    return unarchiveString(*plain);
}

QByteArray PasswordProtection::providerKeyFromHash(const QByteArray &md5Hash)
{
    QByteArray key = md5Hash.left(kHashKeyBytes);
    key.append(kProviderKeyBytes - kHashKeyBytes, '\0');
    return key;
}

// MFC CArchive layout of a Unicode CString: FF, FFFE marker, a length that
// grows in steps (byte, FF + word, FF FFFF + dword), then UTF-16LE text.
QByteArray PasswordProtection::archiveString(const QString &text)
{
    QByteArray out;
    appendLE(out, 0xff, 1);
    appendLE(out, 0xfffe, 2);
    const auto length = quint32(text.size());
    // The length counts UTF-16 units. FF as a byte announces the word form, and FFFE and FFFF are
    // taken as words, hence the limits: 254 is written as FE, 255 as FF FF 00, and 65534 as FF FF
    // FF FE FF 00 00.
    if (length <= 0xfe) {
        appendLE(out, length, 1);
    } else if (length <= 0xfffd) {
        appendLE(out, 0xff, 1);
        appendLE(out, length, 2);
    } else {
        appendLE(out, 0xff, 1);
        appendLE(out, 0xffff, 2);
        appendLE(out, length, 4);
    }
    out.append(utf16le(text));
    return out;
}

std::optional<QString> PasswordProtection::unarchiveString(const QByteArray &archive)
{
    LEReader reader(archive);
    if (reader.take(1) != 0xffu || reader.take(2) != 0xfffeu)
        return std::nullopt;
    // An empty optional equals no number, so an archive that ends inside its length skips the
    // branches and fails at the check below.
    auto length = reader.take(1);
    if (length == 0xffu) {
        length = reader.take(2);
        if (length == 0xffffu)
            length = reader.take(4);
        else if (length == 0xfffeu) // MFC would read this as a second marker; never written
            return std::nullopt;
    }
    // The text has to fill the rest exactly; trailing bytes are refused too. This also guarantees
    // that each take(2) in the loop below has a value to give.
    if (!length || reader.remaining() != qsizetype(*length) * 2)
        return std::nullopt;

    QString text(qsizetype(*length), Qt::Uninitialized);
    for (QChar &ch : text)
        ch = QChar(char16_t(*reader.take(2)));
    return text;
}

// Same leniency as the old reader: each pair is read as a number up to its
// first non-hex character, and an odd last character stands alone.
QByteArray PasswordProtection::parseStoredHex(const QString &text)
{
    QByteArray bytes;
    bytes.reserve((text.size() + 1) / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        int value = 0;
        // "4G" gives 4, "G4" gives 0, and "abc" gives the two bytes AB 0C.
        for (const QChar ch : QStringView(text).mid(i, 2)) {
            const int digit = hexDigit(ch);
            if (digit < 0)
                break;
            value = value * 16 + digit;
        }
        bytes.append(char(value));
    }
    return bytes;
}

// GetPrivateProfileStruct form: hex data followed by a one-byte checksum
// (sum of the data bytes modulo 256).
std::optional<QByteArray> PasswordProtection::readProfileStruct(const QString &text, int size)
{
    // Two digits for each data byte and two for the checksum: a size of 2 needs 6 characters. Size
    // 0 is valid and leaves only the checksum.
    if (size < 0 || text.size() != 2 * (qsizetype(size) + 1))
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(size + 1);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(char(high * 16 + low));
    }
    // The checksum is taken off before the sum is made. In "FF0201" the data FF 02 add up to 257,
    // which wraps to 1 in a quint8 and matches.
    const auto checksum = quint8(bytes.back());
    bytes.chop(1);
    quint8 sum = 0;
    for (const char byte : std::as_const(bytes))
        sum += quint8(byte);
    if (sum != checksum)
        return std::nullopt;
    return bytes;
}
