/*
 * Checks the password format from its parts up to the whole: key derivation and the RC4 and RC2
 * ciphers against known answers, then the string archive, the hex text and the stored form.
 * protect() archives the text, encrypts it with RC2 in CBC mode under a 40-bit key made from the
 * key string, and returns lower-case hex. unprotect() goes the other way and gives no value for
 * text that was not made like this.
 */
#include "settings/PasswordProtection.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <QRegularExpression>

#include <memory>
#include <ostream>

// GoogleTest finds PrintTo through the namespace of the argument's type, so these two stand in the
// global namespace beside the Qt types and not in the unnamed one below.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << bytes.toHex(' ').toStdString();
}

namespace {

// fromHex skips characters that are not hex digits, which lets the tables below put blanks between
// groups of bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Gives an empty array if a step fails. The key must have 16 bytes: OpenSSL reads the cipher's
// default key length from the pointer and is not told the size of the array.
QByteArray rc4(const QByteArray &key, const QByteArray &data)
{
    // Fetched from the library context of PasswordCrypto, because OpenSSL 3 keeps RC4 in its
    // legacy provider, which the default context does not load by itself.
    EVP_CIPHER *cipher = EVP_CIPHER_fetch(PasswordCrypto::library(), "RC4", nullptr);
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                              EVP_CIPHER_CTX_free);
    QByteArray out(data.size(), '\0');
    int written = 0;
    const bool ok = cipher && ctx
        && EVP_EncryptInit_ex2(ctx.get(), cipher,
                               reinterpret_cast<const unsigned char *>(key.constData()), nullptr, nullptr)
        && EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &written,
                             reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()));
    // Accepts null, so a failed fetch needs no branch of its own.
    EVP_CIPHER_free(cipher);
    return ok ? out.left(written) : QByteArray();
}

// CryptDeriveKey documents this hash, derived key and RC4 output for the base provider.
TEST(PasswordProtection, ProviderKeyMatchesCryptoApiKnownAnswer)
{
    ASSERT_NE(PasswordCrypto::library(), nullptr);
    const QByteArray key =
        PasswordProtection::providerKeyFromHash(hex("7312132fd54c973ead01f50acbceb35d"));
    // Only the first 5 bytes of the hash, 40 bits, enter the key. The other 11 are zero and fill
    // it up to 16 bytes.
    EXPECT_EQ(key, hex("7340e6e2740000000000000000000000"));

    QByteArray counting;
    for (int i = 0; i < 32; ++i)
        counting.append(char(i));
    EXPECT_EQ(rc4(key, counting), hex("2659de2444fa369c110cbb9db6a2bd24"
                                      "042ee3ba7276f3278dd5b42f56cff8c9"));
}

// effectiveBits limits the key apart from its length: below, the same 16-byte key gives different
// results with 64 and with 128 bits.
struct Rc2Vector {
    const char *key;
    int effectiveBits;
    const char *plain;
    const char *cipher;
};

class Rc2KnownAnswer : public testing::TestWithParam<Rc2Vector> {};

// RFC 2268 section 5. A single block with a zero IV is plain ECB.
TEST_P(Rc2KnownAnswer, EncryptsAndDecrypts)
{
    const Rc2Vector &v = GetParam();
    // The last argument is false in both directions, and a block of 8 bytes comes out as 8 bytes,
    // without a padding block behind it.
    EXPECT_EQ(PasswordCrypto::rc2Cbc(hex(v.key), v.effectiveBits, hex(v.plain), true, false),
              hex(v.cipher));
    EXPECT_EQ(PasswordCrypto::rc2Cbc(hex(v.key), v.effectiveBits, hex(v.cipher), false, false),
              hex(v.plain));
}

INSTANTIATE_TEST_SUITE_P(
    Rfc2268, Rc2KnownAnswer,
    testing::Values(
        Rc2Vector{"0000000000000000", 63, "0000000000000000", "ebb773f993278eff"},
        Rc2Vector{"ffffffffffffffff", 64, "ffffffffffffffff", "278b27e42e2f0d49"},
        Rc2Vector{"3000000000000000", 64, "1000000000000001", "30649edf9be7d2c2"},
        Rc2Vector{"88", 64, "0000000000000000", "61a8a244adacccf0"},
        Rc2Vector{"88bca90e90875a", 64, "0000000000000000", "6ccf4308974c267f"},
        Rc2Vector{"88bca90e90875a7f0f79c384627bafb2", 64, "0000000000000000", "1a807d272bbe5db1"},
        Rc2Vector{"88bca90e90875a7f0f79c384627bafb2", 128, "0000000000000000", "2269552ab0f85ca6"},
        Rc2Vector{"88bca90e90875a7f0f79c384627bafb216f80a6f85920584c42fceb0be255daf1e", 129,
                  "0000000000000000", "5b78d3a43dfff1f1"}));

// Pins the key string hashing (UTF-16LE, no terminator): MD5 of "Kq3xPd8e"
// starts with 2f8efd4d90.
TEST(PasswordProtection, DefaultKeyStringDerivesExpectedKey)
{
    const auto stored = PasswordProtection(PasswordProtection::defaultKeyString).protect("x");
    ASSERT_TRUE(stored);
    // Decrypts with the bare cipher and not with unprotect(), so a mistake made alike in both
    // directions cannot cancel out. The key is the five hash bytes named above, filled up with
    // zeros.
    EXPECT_EQ(PasswordCrypto::rc2Cbc(hex("2f8efd4d900000000000000000000000"), 40,
                                     PasswordProtection::parseStoredHex(*stored), false),
              PasswordProtection::archiveString("x"));
}

class RoundTrip : public testing::TestWithParam<QString> {};

TEST_P(RoundTrip, StoredFormDecryptsToPassword)
{
    const PasswordProtection protection(PasswordProtection::defaultKeyString);
    ASSERT_TRUE(protection.isAvailable());
    const auto stored = protection.protect(GetParam());
    ASSERT_TRUE(stored);
    // Each block of 8 bytes gives 16 digits, and at least one block is required. Even the empty
    // password, whose archive is the 4 bytes fffeff00, is padded to a full block.
    EXPECT_TRUE(QRegularExpression("^([0-9a-f]{16})+$").match(*stored).hasMatch()) << stored->toStdString();
    EXPECT_EQ(protection.unprotect(*stored), GetParam());
    // A wrong key may give no value or some other text; both differ from the password.
    EXPECT_NE(PasswordProtection("another key").unprotect(*stored), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Passwords, RoundTrip,
                         testing::Values(QString("secret123"), QString::fromUtf8("pässwörd€"),
                                         QString(), QString(300, QChar(u'ß'))));

struct ArchiveLength {
    int length;
    const char *header;
};

class ArchiveLengthForm : public testing::TestWithParam<ArchiveLength> {};

TEST_P(ArchiveLengthForm, WritesHeaderAndReadsBack)
{
    const QString text(GetParam().length, QChar(u'a'));
    const QByteArray archive = PasswordProtection::archiveString(text);
    const QByteArray header = hex(GetParam().header);
    EXPECT_EQ(archive.left(header.size()), header);
    // The length in the header counts UTF-16 units, and each of them takes two bytes after it.
    EXPECT_EQ(archive.size(), header.size() + 2 * text.size());
    EXPECT_EQ(PasswordProtection::unarchiveString(archive), text);
}

// Up to 254 the length takes one byte. After ff it takes two, and after a further ffff it takes
// four, low byte first: 255 is ff ff00 and 65533 is ff fdff. 65534 needs the long form, because
// its two bytes would read feff, the marker that the repeated-marker case below rejects.
INSTANTIATE_TEST_SUITE_P(Boundaries, ArchiveLengthForm,
                         testing::Values(ArchiveLength{0, "fffeff00"}, ArchiveLength{254, "fffefffe"},
                                         ArchiveLength{255, "fffeffffff00"},
                                         ArchiveLength{65533, "fffefffffdff"},
                                         ArchiveLength{65534, "fffeffffffff feff0000"}));

TEST(PasswordProtection, ArchiveIsUtf16LittleEndian)
{
    EXPECT_EQ(PasswordProtection::archiveString(QString::fromUtf8("a€")), hex("fffeff02 6100 ac20"));
}

// An empty optional means that the archive must be rejected.
struct UnarchiveCase {
    const char *archive;
    std::optional<QString> text;
};

class Unarchive : public testing::TestWithParam<UnarchiveCase> {};

TEST_P(Unarchive, ParsesExactlyOrRejects)
{
    EXPECT_EQ(PasswordProtection::unarchiveString(hex(GetParam().archive)), GetParam().text);
}

// A longer length form than needed is accepted, but the data must match the length exactly: a
// missing byte, a spare byte and a spare character all fail. The last case claims 4294967295
// characters with no data behind them, a count whose double no longer fits in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, Unarchive,
    testing::Values(UnarchiveCase{"ff feff ff 0100 6100", "a"}, // longer length forms than needed
                    UnarchiveCase{"ff feff ff ffff 01000000 6100", "a"},
                    UnarchiveCase{"", std::nullopt}, UnarchiveCase{"ff feff", std::nullopt},
                    UnarchiveCase{"fe feff 01 6100", std::nullopt}, // wrong first byte
                    UnarchiveCase{"ff fffe 01 6100", std::nullopt}, // marker byte-swapped
                    UnarchiveCase{"ff feff 01 61", std::nullopt},   // half a character
                    UnarchiveCase{"ff feff 02 6100", std::nullopt}, // length beyond data
                    UnarchiveCase{"ff feff 01 6100 00", std::nullopt},
                    UnarchiveCase{"ff feff 01 6100 6200", std::nullopt},
                    UnarchiveCase{"ff feff ff feff 01 6100", std::nullopt}, // repeated marker
                    UnarchiveCase{"ff feff ff ffff ffffffff", std::nullopt}));

struct StoredHexCase {
    const char *text;
    const char *bytes;
};

class StoredHex : public testing::TestWithParam<StoredHexCase> {};

TEST_P(StoredHex, FollowsOldReaderRule)
{
    EXPECT_EQ(PasswordProtection::parseStoredHex(GetParam().text), hex(GetParam().bytes));
}

// Each pair of characters is read as a number up to its first non-hex character, and an odd last
// one stands alone: 3z gives 03, z3 gives 00. So secret123 splits into se, cr, et, 12 and 3 and
// becomes 00 0c 0e 12 03. Parsing does not reject clear text, so unprotect() has to.
INSTANTIATE_TEST_SUITE_P(Cases, StoredHex,
                         testing::Values(StoredHexCase{"", ""}, StoredHexCase{"00ff7a", "00ff7a"},
                                         StoredHexCase{"AbCd", "abcd"}, StoredHexCase{"3z", "03"},
                                         StoredHexCase{"z3", "00"}, StoredHexCase{"abc", "ab0c"},
                                         StoredHexCase{"secret123", "000c0e1203"}));

struct ProfileStructCase {
    const char *text;
    int size;
    std::optional<QByteArray> bytes;
};

class ProfileStruct : public testing::TestWithParam<ProfileStructCase> {};

TEST_P(ProfileStruct, ChecksLengthAndChecksum)
{
    EXPECT_EQ(PasswordProtection::readProfileStruct(GetParam().text, GetParam().size),
              GetParam().bytes);
}

// The text must hold size + 1 bytes, the last being the checksum, so size 8 takes exactly 18
// digits in either case; 7, 9 and a nineteenth digit are refused. Size 0 with checksum 00 is valid
// and gives an empty array, not a missing value.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileStruct,
    testing::Values(ProfileStructCase{"2AE0C448372D3C1CD2", 8, hex("2ae0c448372d3c1c")},
                    ProfileStructCase{"2ae0c448372d3c1cd2", 8, hex("2ae0c448372d3c1c")},
                    ProfileStructCase{"00", 0, QByteArray()},
                    ProfileStructCase{"2AE0C448372D3C1CD3", 8, std::nullopt}, // checksum
                    ProfileStructCase{"2AE0C448372D3C1CD2", 7, std::nullopt},
                    ProfileStructCase{"2AE0C448372D3C1CD2", 9, std::nullopt},
                    ProfileStructCase{"2AE0C448372D3C1CD20", 8, std::nullopt},
                    ProfileStructCase{"2AE0C448372D3C1GD2", 8, std::nullopt})); // not hex

class ClearText : public testing::TestWithParam<QString> {};

// A password typed into the settings file by hand must not pass as protected.
TEST_P(ClearText, IsNotUnprotected)
{
    EXPECT_EQ(PasswordProtection(PasswordProtection::defaultKeyString).unprotect(GetParam()),
              std::nullopt);
}

// The second text has the very shape of one stored block, 16 lower-case hex digits, so it can be
// refused only by what comes out of decrypting it.
INSTANTIATE_TEST_SUITE_P(Typed, ClearText,
                         testing::Values(QString("secret123"), QString("0123456789abcdef"), QString()));

} // namespace
