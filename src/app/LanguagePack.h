#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <vector>

// Austin Appleby's 32-bit MurmurHash2. Language packs key their entries by it.
quint32 murmurHash2(QByteArrayView bytes, quint32 seed = 0);

// The bytes an English text is hashed over: the low byte of each UTF-16 unit.
// Keys are ASCII in practice; the loader and the lookup must only agree.
QByteArray languagePackKeyBytes(const QString &english);

// A translation table read from a ".lng" file: "Language Pack" on the first
// line, "Key: value" header lines, then "[English]" entries each followed by
// their translation lines.
class LanguagePack
{
public:
    // Plain enum so callers can compare with the numeric codes.
    enum LoadResult : int {
        Loaded = 0,
        CannotOpen = 1,
        NotALanguagePack = 2,
        BadHeaderLine = 3,
    };

    // Replaces whatever was loaded before; a failed load leaves the pack empty.
    LoadResult load(const QString &path);

    // Returns english itself when no entry matches.
    QString translate(const QString &english) const;

    QString language() const { return m_language; }
    QString lastModifiedUsing() const { return m_lastModifiedUsing; }
    QString authors() const { return m_authors; }
    QString authorEmail() const { return m_authorEmail; }
    QString locale() const { return m_locale; }
    bool isRightToLeft() const { return m_rightToLeft; }

    // The pack Translate() reads. The main window uninstalls it when it goes.
    static void install(std::unique_ptr<LanguagePack> pack);
    static void uninstall();
    static const LanguagePack *installed();

private:
    struct Entry {
        quint32 hash;
        int position;
        QString translation;
    };

    LoadResult parse(const QString &text);
    void readHeader(const QString &key, const QString &value);

    std::vector<Entry> m_entries;  // sorted by hash, then file position
    QString m_language;
    QString m_lastModifiedUsing;
    QString m_authors;
    QString m_authorEmail;
    QString m_locale;
    bool m_rightToLeft = false;
};

// The installed pack's translation of english, or english itself.
QString Translate(const QString &english);

// Only Portuguese has a pack built in.
bool wantsEmbeddedPack(const QString &localeName);

// BRISAVOZ_LANG when set, so a user can pick a language without changing the
// whole session's locale; else the system locale's name.
QString effectiveLocaleName();

// Installs the built-in pack when effectiveLocaleName() asks for it; true when
// a pack got installed.
bool loadEmbeddedPackForLocale();
