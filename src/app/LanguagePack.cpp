/*
 * Turns pack text into a table sorted by hash and looks up English texts in it. load() reads and
 * decodes the file, then parse() takes the title, the headers and the bracketed entries in that
 * order and sorts the result, on which the binary search in translate() relies. The English keys
 * are not stored: loader and lookup both derive the hash through languagePackKeyBytes() and
 * murmurHash2(), so a change to either affects both. Translate() consults one pack owned by this
 * file, and texts pass through unchanged while none is installed.
 */
#include "app/LanguagePack.h"

#include "app/EightBitText.h"
#include "app/Log.h"

#include <QFile>
#include <QLocale>
#include <QStringList>
#include <QtEndian>

#include <algorithm>

namespace {

// Real packs are a few hundred kilobytes; anything this big is not one.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

// Sole owner of the active pack: a pointer obtained from installed() dangles after the next
// install() or uninstall().
std::unique_ptr<LanguagePack> installedPack;

bool isBlankOrControl(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control;
}

QString trimBlanksAndControls(const QString &line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isBlankOrControl(line[begin]))
        ++begin;
    while (end > begin && isBlankOrControl(line[end - 1]))
        --end;
    return line.mid(begin, end - begin);
}

// Tested on the raw line, before unescaping, so a translation that begins with a semicolon can be
// written as "\;".
bool isBlankOrComment(const QString &line)
{
    const QString trimmed = line.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(u';');
}

// The text between "[" and the last "]", so a key may itself hold brackets.
QString englishText(const QString &line)
{
    // Without a closing bracket, everything after the opening one is the key.
    const qsizetype close = line.lastIndexOf(u']');
    return close > 0 ? line.mid(1, close - 1) : line.mid(1);
}

QString unescape(const QString &line)
{
    QString text;
    text.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        QChar c = line[i];
        // A backslash at the very end of the line has nothing to escape and is kept. Before any
        // character other than n, r or t the backslash is dropped, so "\\" gives one backslash and
        // "\[" lets a translation line begin with a bracket without starting a new entry.
        if (c == u'\\' && i + 1 < line.size()) {
            c = line[++i];
            if (c == u'n')
                c = u'\n';
            else if (c == u'r')
                c = u'\r';
            else if (c == u't')
                c = u'\t';
        }
        text += c;
    }
    return text;
}

}  // namespace

quint32 murmurHash2(QByteArrayView bytes, quint32 seed)
{
    constexpr quint32 m = 0x5bd1e995;
    constexpr int r = 24;

    // Unsigned bytes keep values above 0x7F from being sign-extended when they are mixed in.
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    qsizetype length = bytes.size();
    quint32 h = seed ^ quint32(length);

    // Blocks are read little-endian, as the reference code does on x86.
    for (; length >= 4; data += 4, length -= 4) {
        quint32 k = qFromLittleEndian<quint32>(data);
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
    }

    // The one to three bytes left after the blocks: 7 bytes make one block and a tail of 3, whose
    // cases fall through to the shared multiplication. With no tail this step is skipped.
    switch (length) {
    case 3:
        h ^= quint32(data[2]) << 16;
        [[fallthrough]];
    case 2:
        h ^= quint32(data[1]) << 8;
        [[fallthrough]];
    case 1:
        h ^= data[0];
        h *= m;
    }

    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

// Different characters can share a byte: U+0141 and "A" both become 0x41.
QByteArray languagePackKeyBytes(const QString &english)
{
    QByteArray bytes(english.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < english.size(); ++i)
        bytes[i] = char(english[i].unicode() & 0xFF);
    return bytes;
}

LanguagePack::LoadResult LanguagePack::load(const QString &path)
{
    *this = LanguagePack();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return CannotOpen;
    // Read in pieces up to one byte past the limit: size() says nothing for
    // pipes and the like, and a buffer of the whole limit would cost 16 MiB
    // for every pack of a few kilobytes.
    QByteArray bytes;
    // At exactly the limit one more read still runs, which tells a file of that size from a larger
    // one.
    while (bytes.size() <= kMaxFileSize) {
        const QByteArray piece = file.read(64 * 1024);
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    // An empty piece ends the loop at the end of the file and on a read error alike; error()
    // separates the two.
    if (bytes.size() > kMaxFileSize || file.error() != QFileDevice::NoError)
        return CannotOpen;

    static const QByteArray utf8Bom("\xEF\xBB\xBF");
    const QString text = bytes.startsWith(utf8Bom) ? QString::fromUtf8(bytes.mid(utf8Bom.size()))
                                                   : decodeEightBitText(bytes);
    // Parsing fills a separate object, so headers and entries read before a failure never reach
    // this one.
    LanguagePack parsed;
    const LoadResult result = parsed.parse(text);
    if (result == Loaded)
        *this = std::move(parsed);
    return result;
}

LanguagePack::LoadResult LanguagePack::parse(const QString &text)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    // split() yields at least one line even for empty text, so first() is valid and an empty file
    // is reported as not a pack.
    if (trimBlanksAndControls(lines.first()) != u"Language Pack")
        return NotALanguagePack;

    qsizetype i = 1;
    for (; i < lines.size() && !lines[i].startsWith(u'['); ++i) {
        if (isBlankOrComment(lines[i]))
            continue;
        // The first colon splits the line, so a value may contain further colons. A line without
        // one fails the whole load.
        const qsizetype colon = lines[i].indexOf(u':');
        if (colon < 0)
            return BadHeaderLine;
        readHeader(lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed());
    }

    // Counts every bracketed key, including those without a translation, which get no entry and so
    // fall back to English.
    int position = 0;
    while (i < lines.size()) {
        const QString english = englishText(lines[i]);
        ++position;
        QStringList translation;
        for (++i; i < lines.size() && !lines[i].startsWith(u'['); ++i) {
            if (!isBlankOrComment(lines[i]))
                translation += unescape(lines[i]);
        }
        // Several translation lines become one text: "One" and "Two" give "One", a line break,
        // "Two".
        if (!translation.isEmpty())
            m_entries.push_back({murmurHash2(languagePackKeyBytes(english)), position, translation.join(u'\n')});
    }

    // Position breaks ties because std::sort does not keep equal elements in order; without it,
    // which of two duplicate keys wins would be unspecified.
    std::sort(m_entries.begin(), m_entries.end(), [](const Entry &a, const Entry &b) {
        return a.hash != b.hash ? a.hash < b.hash : a.position < b.position;
    });
    return Loaded;
}

// Key case is ignored, unknown keys are skipped, and a repeated key overwrites the earlier value.
// Only the exact value "1" turns right-to-left on.
void LanguagePack::readHeader(const QString &key, const QString &value)
{
    const auto is = [&key](const char16_t *name) { return key.compare(name, Qt::CaseInsensitive) == 0; };
    if (is(u"Language"))
        m_language = value.left(63);
    else if (is(u"Last-Modified-Using"))
        m_lastModifiedUsing = value.left(63);
    else if (is(u"Authors"))
        m_authors = value.left(255);
    else if (is(u"Author-email"))
        m_authorEmail = value.left(127);
    else if (is(u"RTL"))
        m_rightToLeft = value == u"1";
    else if (is(u"Locale"))
        m_locale = value;
}

QString LanguagePack::translate(const QString &english) const
{
    if (english.isEmpty())
        return english;
    const quint32 hash = murmurHash2(languagePackKeyBytes(english));
    // Entries with equal hashes are ordered by position, so this lands on the
    // one that came first in the file.
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), hash,
                                     [](const Entry &entry, quint32 h) { return entry.hash < h; });
    // lower_bound gives the first hash not below the wanted one, so equality must still be
    // checked.
    return it != m_entries.end() && it->hash == hash ? it->translation : english;
}

void LanguagePack::install(std::unique_ptr<LanguagePack> pack)
{
    installedPack = std::move(pack);
}

void LanguagePack::uninstall()
{
    installedPack.reset();
}

const LanguagePack *LanguagePack::installed()
{
    return installedPack.get();
}

QString Translate(const QString &english)
{
    return installedPack ? installedPack->translate(english) : english;
}

// Compares the leading letters only: "pt_BR" and "PT" match, while "ptx" and an empty name do not.
bool wantsEmbeddedPack(const QString &localeName)
{
    qsizetype end = 0;
    while (end < localeName.size() && localeName[end].isLetter())
        ++end;
    return QStringView(localeName).left(end).compare(u"pt", Qt::CaseInsensitive) == 0;
}

QString effectiveLocaleName()
{
    const QString chosen = qEnvironmentVariable("BRISAVOZ_LANG");
    return chosen.isEmpty() ? QLocale::system().name() : chosen;
}

// On either false return, a pack installed earlier stays in place.
bool loadEmbeddedPackForLocale()
{
    if (!wantsEmbeddedPack(effectiveLocaleName()))
        return false;
    auto pack = std::make_unique<LanguagePack>();
    const LanguagePack::LoadResult result = pack->load(QStringLiteral(":/lang/pt_BR.lng"));
    if (result != LanguagePack::Loaded) {
        Log::write(1, "global", QStringLiteral("Built-in language pack not loaded (%1)").arg(int(result)));
        return false;
    }
    LanguagePack::install(std::move(pack));
    return true;
}
