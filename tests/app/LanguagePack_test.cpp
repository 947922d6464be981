/*
 * Tests the language pack from its parts up to its use: the hash and the key bytes, the load
 * results, the text encodings, the header, the entries, and the choice of a pack by locale. Most
 * tests write a small pack into a temporary folder, load it and compare translations; a text
 * without a translation comes back unchanged. The installed pack and the environment variable are
 * shared by the whole process, so the tests that set them also clear them.
 */
#include "app/LanguagePack.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class LanguagePackTest : public ::testing::Test
{
protected:
    // The file is closed when this returns, so the bytes are on disk before a load reads them.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Reuses one file name, so a second call in a test overwrites the first pack. The packs
    // already returned keep their own tables.
    LanguagePack loaded(const QByteArray &bytes)
    {
        LanguagePack pack;
        EXPECT_EQ(pack.load(write("pack.lng", bytes)), LanguagePack::Loaded);
        return pack;
    }

    QTemporaryDir dir;
};

TEST(MurmurHash2, EmptyInputWithSeedZeroIsZero)
{
    EXPECT_EQ(murmurHash2(QByteArray()), 0u);
}

// SMHasher's check: hash {}, {0}, {0,1}, ... {0..254} with seeds 256 down to
// 1, then hash the 256 little-endian results with seed 0.
TEST(MurmurHash2, MatchesSmhasherVerificationValue)
{
    QByteArray key;
    QByteArray hashes;
    // The key grows only after it was hashed: it is empty with seed 256 at first and 255 bytes
    // long with seed 1 at the end.
    for (int i = 0; i < 256; ++i) {
        const quint32 h = murmurHash2(key, quint32(256 - i));
        for (int shift = 0; shift < 32; shift += 8)
            hashes.append(char(h >> shift));
        key.append(char(i));
    }
    EXPECT_EQ(murmurHash2(hashes), 0x27864C1Eu);
}

TEST(MurmurHash2, KeyBytesAreTheLowBytesOfEachCharacter)
{
    // U+20AC leaves only AC, its high byte 20 being dropped, so different characters can give the
    // same key bytes.
    EXPECT_EQ(languagePackKeyBytes(QStringLiteral("Ok \u00E9\u20AC")), QByteArray("Ok \xE9\xAC"));
}

TEST_F(LanguagePackTest, LoadResults)
{
    ASSERT_TRUE(dir.isValid());
    QFile huge(dir.filePath("huge.lng"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // The first line is a valid one, so only the size can make this file fail.
    huge.write("Language Pack\n");
    ASSERT_TRUE(huge.resize(17 * 1024 * 1024));
    huge.close();

    // 0 is loaded, 1 a file that can't be read or is too large, 2 a wrong first line and 3 a
    // header line without a colon. The junk needs its explicit length of 12, because it starts
    // with a zero byte that would otherwise end the string.
    const struct {
        const char *what;
        QString path;
        int expected;
    } cases[] = {
        {"plain pack", write("ok.lng", "Language Pack\nLanguage: Test\n[Yes]\nSim\n"), 0},
        {"first line padded", write("pad.lng", " \tLanguage Pack \x01\r\n[Yes]\nSim\n"), 0},
        {"first line only", write("bare.lng", "Language Pack"), 0},
        {"missing file", dir.filePath("missing.lng"), 1},
        {"directory", dir.path(), 1},
        {"missing resource", ":/lang/missing.lng", 1},
        {"larger than 16 MB", huge.fileName(), 1},
        {"empty file", write("empty.lng", ""), 2},
        {"other first line", write("other.lng", "Language Pack v2\n[Yes]\nSim\n"), 2},
        {"binary junk", write("junk.lng", QByteArray("\x00\xFF\x89PNG\r\n\x1A\n\x00\x00", 12)), 2},
        {"header without colon", write("colon.lng", "Language Pack\nLanguage Test\n[Yes]\nSim\n"), 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LanguagePack pack;
        EXPECT_EQ(pack.load(c.path), c.expected);
    }
}

TEST_F(LanguagePackTest, FailedLoadDropsThePreviousTable)
{
    LanguagePack pack = loaded("Language Pack\nLanguage: Test\n[Yes]\nSim\n");
    ASSERT_EQ(pack.translate("Yes"), "Sim");

    // The first line is right and the header is not, so the load fails midway; neither the old
    // entries nor the old language name may remain.
    EXPECT_EQ(pack.load(write("bad.lng", "Language Pack\nno colon\n")), LanguagePack::BadHeaderLine);
    EXPECT_EQ(pack.translate("Yes"), "Yes");
    EXPECT_EQ(pack.language(), "");
}

TEST_F(LanguagePackTest, ByteOrderMarkMeansUtf8)
{
    // The last literal is split after B5 because the e that follows is a hex digit and would be
    // taken into the escape.
    const LanguagePack pack = loaded("\xEF\xBB\xBFLanguage Pack\nLanguage: Portugu\xC3\xAAs\n[Options]\nOp\xC3\xA7\xC3\xB5" "es\n");
    EXPECT_EQ(pack.language(), QStringLiteral("Portugu\u00EAs"));
    EXPECT_EQ(pack.translate("Options"), QStringLiteral("Op\u00E7\u00F5es"));
}

TEST_F(LanguagePackTest, WithoutByteOrderMarkWindows1252IsRead)
{
    // Byte 80 tells Windows-1252 from Latin-1: it is the euro sign in the first and a control
    // character in the second. The key with E9 shows that keys are decoded as well as
    // translations.
    const LanguagePack pack = loaded("Language Pack\nLanguage: Portugu\xEAs\n[Price]\nPre\xE7o \x80\n[Caf\xE9]\nCaf\xE9zinho\n");
    EXPECT_EQ(pack.language(), QStringLiteral("Portugu\u00EAs"));
    EXPECT_EQ(pack.translate("Price"), QStringLiteral("Pre\u00E7o \u20AC"));
    EXPECT_EQ(pack.translate(QStringLiteral("Caf\u00E9")), QStringLiteral("Caf\u00E9zinho"));
}

TEST_F(LanguagePackTest, HeaderValues)
{
    const QByteArray longName(70, 'x');
    // Comments, blank lines and unknown keys are skipped, and spaces around a value are removed.
    const LanguagePack pack = loaded("Language Pack\n"
                                     "; written by hand\n"
                                     "\n"
                                     "Language:  " + longName + "  \n"
                                     "Last-Modified-Using: Brisavoz 1.0\n"
                                     "Authors: Ana, Jo\xC3\xA3o\n"
                                     "Author-email: ana@example.org\n"
                                     "Locale: 0416\n"
                                     "Unknown-Key: ignored\n"
                                     "RTL: 1\n"
                                     "[Yes]\nSim\n");
    // Names are cut to 63 characters, here from 70.
    EXPECT_EQ(pack.language(), QString(longName.left(63)));
    EXPECT_EQ(pack.lastModifiedUsing(), "Brisavoz 1.0");
    // This value is read as UTF-8 although the pack has no byte order mark: C3 A3 becomes one
    // character, where Windows-1252 would give two.
    EXPECT_EQ(pack.authors(), QStringLiteral("Ana, Jo\u00E3o"));
    EXPECT_EQ(pack.authorEmail(), "ana@example.org");
    EXPECT_EQ(pack.locale(), "0416");
    EXPECT_TRUE(pack.isRightToLeft());
}

TEST_F(LanguagePackTest, RightToLeftOnlyForOne)
{
    const struct {
        const char *header;
        bool expected;
    } cases[] = {{"RTL: 1\n", true}, {"RTL: 0\n", false}, {"RTL: yes\n", false}, {"", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(loaded(QByteArray("Language Pack\n") + c.header + "[Yes]\nSim\n").isRightToLeft(), c.expected);
    }
}

TEST_F(LanguagePackTest, Entries)
{
    // A key directly followed by another key has no translation, and a comment doesn't count as
    // one. Of two equal keys the first wins. Further lines are joined by a line feed, without the
    // blank and comment lines between them. A key ends at the last bracket of its line, so "[Call
    // [1]]" is "Call [1]".
    const QByteArray text = "Language Pack\n"
                            "Language: Test\n"
                            "[Dropped]\n"
                            "[Yes]\n"
                            "Sim\n"
                            "[Duplicate]\n"
                            "First\n"
                            "[Only a comment]\n"
                            "  ; not a translation\n"
                            "[Duplicate]\n"
                            "Second\n"
                            "[Two lines]\n"
                            "Line one\n"
                            "\n"
                            "; between the lines\n"
                            "Line two\n"
                            "[Escapes]\n"
                            "a\\nb\\tc\\rd\\\\e\\[f\\qg\n"
                            "[Trailing backslash]\n"
                            "end\\\n"
                            "[Call [1]]\n"
                            "Chamada [1]\n";
    // An unknown escape loses its backslash, so \q gives q, while a lone backslash at the end of a
    // line stays. Lookup is case-sensitive: "yes" doesn't find "Yes".
    const struct {
        const char *english;
        const char *expected;
    } cases[] = {
        {"Yes", "Sim"},
        {"Dropped", "Dropped"},
        {"Only a comment", "Only a comment"},
        {"Duplicate", "First"},
        {"Two lines", "Line one\nLine two"},
        {"Escapes", "a\nb\tc\rd\\e[fqg"},
        {"Trailing backslash", "end\\"},
        {"Call [1]", "Chamada [1]"},
        {"yes", "yes"},
        {"Unknown", "Unknown"},
        {"", ""},
    };
    // The expected texts are the same for both line ends: no carriage return may get into a key or
    // a translation.
    for (const char *lineEnd : {"\n", "\r\n"}) {
        const LanguagePack pack = loaded(QByteArray(text).replace("\n", lineEnd));
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.english << (lineEnd[0] == '\r' ? " CRLF" : " LF"));
            EXPECT_EQ(pack.translate(c.english), c.expected);
        }
    }
}

TEST_F(LanguagePackTest, TranslateUsesTheInstalledPack)
{
    EXPECT_EQ(Translate("Yes"), "Yes");

    auto pack = std::make_unique<LanguagePack>();
    ASSERT_EQ(pack->load(write("pack.lng", "Language Pack\n[Yes]\nSim\n")), LanguagePack::Loaded);
    // Ownership moves to the installed slot, so pack is empty from here on.
    LanguagePack::install(std::move(pack));
    EXPECT_EQ(Translate("Yes"), "Sim");
    EXPECT_EQ(Translate("No"), "No");
    EXPECT_EQ(Translate(""), "");

    // Without this the pack would stay in place for later tests in the same process, which expect
    // none.
    LanguagePack::uninstall();
    EXPECT_EQ(LanguagePack::installed(), nullptr);
    EXPECT_EQ(Translate("Yes"), "Yes");
}

TEST(LanguageSelection, OnlyPortugueseWantsTheEmbeddedPack)
{
    // The language part must be exactly "pt" in any case, ending there or at "_" or "-"; "ptx"
    // shows that a mere prefix is not enough.
    const struct {
        const char *locale;
        bool expected;
    } cases[] = {
        {"pt", true},     {"pt_BR", true},  {"pt_PT.UTF-8", true}, {"pt-BR", true}, {"PT_br", true},
        {"en_US", false}, {"de_DE", false}, {"", false},           {"C", false},    {"ptx", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(wantsEmbeddedPack(c.locale), c.expected);
    }
}

TEST(LanguageSelection, EnvironmentOverridesTheSystemLocale)
{
    qputenv("BRISAVOZ_LANG", "de_AT");
    EXPECT_EQ(effectiveLocaleName(), "de_AT");
    // For a locale that doesn't want the pack the result is false, and nothing gets installed.
    EXPECT_FALSE(loadEmbeddedPackForLocale());
    EXPECT_EQ(LanguagePack::installed(), nullptr);

    // Set but empty counts as not set, so the system locale applies again.
    qputenv("BRISAVOZ_LANG", "");
    EXPECT_EQ(effectiveLocaleName(), QLocale::system().name());
    qunsetenv("BRISAVOZ_LANG");
}

}  // namespace
