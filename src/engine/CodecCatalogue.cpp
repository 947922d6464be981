/*
 * Matches codec ids between the fixed table, the stack and the settings. The catalogue is rebuilt
 * from the table, cut down to what the stack has and extended with the stack's extras, while the
 * priorities are worked out separately from the order in the settings. Both paths compare ids
 * through sameCodec, so a difference in the case of the mime type never splits one codec into two.
 */
#include "engine/CodecCatalogue.h"

#include <algorithm>

namespace {

const char *const kFixedCatalogue[][2] = {
    {"opus/48000/2", "Opus 24 kHz"},     {"PCMA/8000/1", "G.711 A-law"},
    {"PCMU/8000/1", "G.711 u-law"},      {"G722/16000/1", "G.722 16 kHz"},
    {"G7221/16000/1", "G.722.1 16 kHz"}, {"G7221/32000/1", "G.722.1 32 kHz"},
    {"G723/8000/1", "G.723 8 kHz"},      {"G729/8000/1", "G.729 8 kHz"},
    {"GSM/8000/1", "GSM 8 kHz"},         {"GSM-EFR/8000/1", "GSM-EFR 8 kHz"},
    {"AMR/8000/1", "AMR 8 kHz"},         {"AMR-WB/16000/1", "AMR-WB 16 kHz"},
    {"iLBC/8000/1", "iLBC 8 kHz"},       {"speex/32000/1", "Speex 32 kHz"},
    {"speex/16000/1", "Speex 16 kHz"},   {"speex/8000/1", "Speex 8 kHz"},
    {"SILK/24000/1", "SILK 24 kHz"},     {"SILK/16000/1", "SILK 16 kHz"},
    {"SILK/12000/1", "SILK 12 kHz"},     {"SILK/8000/1", "SILK 8 kHz"},
    {"L16/8000/1", "LPCM 8 kHz"},        {"L16/8000/2", "LPCM 8 kHz Stereo"},
    {"L16/16000/1", "LPCM 16 kHz"},      {"L16/16000/2", "LPCM 16 kHz Stereo"},
    {"L16/44100/1", "LPCM 44 kHz"},      {"L16/44100/2", "LPCM 44 kHz Stereo"},
    {"L16/48000/1", "LPCM 48 kHz"},      {"L16/48000/2", "LPCM 48 kHz Stereo"},
};

// The first place in the order gets this value and each later place one less, so the third gets
// 126.
const int kHighestPriority = 128;

bool listed(const QStringList &ids, const QString &id)
{
    return std::any_of(ids.begin(), ids.end(), [&](const QString &other) { return sameCodec(other, id); });
}

}  // namespace

// Only the part before the first slash ignores case; the rest must be identical. "OPUS/48000/2"
// equals "opus/48000/2", but "speex/16000/1" and "speex/8000/1" stay apart.
bool sameCodec(const QString &a, const QString &b)
{
    const QLatin1Char slash('/');
    return a.section(slash, 0, 0).compare(b.section(slash, 0, 0), Qt::CaseInsensitive) == 0 &&
           a.section(slash, 1) == b.section(slash, 1);
}

std::vector<CodecCatalogue::Entry> CodecCatalogue::fixedEntries()
{
    std::vector<Entry> entries;
    for (const auto &[id, displayName] : kFixedCatalogue)
        entries.push_back({QString::fromLatin1(id), QString::fromLatin1(displayName)});
    return entries;
}

// Starts from the fixed list each time, so a codec the stack lacked at one
// start gets its own name back when it returns.
void CodecCatalogue::complete(const QStringList &stackCodecIds)
{
    entries_ = fixedEntries();
    // Surviving entries keep the table's order and spelling, even where the stack writes the id
    // differently.
    std::erase_if(entries_, [&](const Entry &entry) { return !listed(stackCodecIds, entry.id); });
    QStringList catalogued;
    for (const Entry &entry : entries_)
        catalogued.append(entry.id);
    for (const QString &id : stackCodecIds) {
        if (listed(catalogued, id))
            continue;
        entries_.push_back({id, id + QLatin1Char('~')});
        // Recording the id at once means an extra codec the stack reports twice is added only
        // once.
        catalogued.append(id);
    }
}

std::vector<CodecPriority> codecPriorities(const QStringList &stackCodecIds, const QStringList &codecOrder)
{
    std::vector<CodecPriority> priorities;
    for (const QString &id : stackCodecIds) {
        // Stays 0, which disables the codec, when the order never names it.
        int priority = 0;
        // A codec listed twice keeps its later place, as setting it twice would.
        for (qsizetype place = 0; place < codecOrder.size(); ++place) {
            // The loop runs on after a match: with A, B, A in the order, A ends at 126, not 128.
            if (sameCodec(codecOrder[place], id))
                priority = kHighestPriority - static_cast<int>(place);
        }
        priorities.push_back({id, priority});
    }
    return priorities;
}
