/*
 * Checks how codec ids are compared, how the fixed list of codecs is matched with what the stack
 * offers, and how the user's order becomes priorities. Ids have the form name/rate/channels, and
 * the comparison of two ids underlies the rest: the stack may write OPUS where the list has opus.
 * The catalogue tests call complete() on a fresh or reused object and compare the whole list,
 * order included. The tables feed one parameterized test each.
 */
#include "engine/CodecCatalogue.h"

#include <gtest/gtest.h>

// Found by argument lookup, so they live beside their types.
static void PrintTo(const CodecCatalogue::Entry &entry, std::ostream *os)
{
    *os << entry.id.toStdString() << " \"" << entry.displayName.toStdString() << '"';
}

static void PrintTo(const CodecPriority &codec, std::ostream *os)
{
    *os << codec.id.toStdString() << ' ' << codec.priority;
}

namespace {

using Entry = CodecCatalogue::Entry;

struct SameCase {
    const char *a, *b;
    bool same;
};

class SameCodec : public testing::TestWithParam<SameCase>
{
};

// Case is ignored in the name, while rate and channel count must be equal. The G722 and G7221 pair
// shows that a name that merely begins like the other does not match.
TEST_P(SameCodec, MimeTypeWithoutCaseTheRestExactly)
{
    EXPECT_EQ(sameCodec(QString::fromLatin1(GetParam().a), QString::fromLatin1(GetParam().b)),
              GetParam().same)
        << GetParam().a << " vs " << GetParam().b;
}

INSTANTIATE_TEST_SUITE_P(Table, SameCodec,
                         testing::Values(SameCase{"opus/48000/2", "OPUS/48000/2", true},
                                         SameCase{"speex/16000/1", "SPEEX/16000/1", true},
                                         SameCase{"PCMU/8000/1", "PCMU/8000/1", true},
                                         SameCase{"speex/16000/1", "speex/8000/1", false},
                                         SameCase{"L16/8000/1", "L16/8000/2", false},
                                         SameCase{"G722/16000/1", "G7221/16000/1", false}));

// Spot checks by position, so inserting or moving an entry in the fixed list breaks them. Index 27
// needs at least 28 entries.
TEST(CodecCatalogue, StartsWithTheFixedList)
{
    const CodecCatalogue catalogue;
    EXPECT_EQ(catalogue.entries().at(0), (Entry{"opus/48000/2", "Opus 24 kHz"}));
    EXPECT_EQ(catalogue.entries().at(2), (Entry{"PCMU/8000/1", "G.711 u-law"}));
    EXPECT_EQ(catalogue.entries().at(27), (Entry{"L16/48000/2", "LPCM 48 kHz Stereo"}));
}

TEST(CodecCatalogue, CompletedFromWhatTheStackOffers)
{
    // Known codecs keep the order, spelling and display name of the fixed list, whatever order the
    // stack uses: PCMA is offered last but comes before PCMU. Those the stack lacks drop out.
    // Unknown ones follow in stack order with "~" after the id as their name, and BV16, offered
    // twice, appears once.
    CodecCatalogue catalogue;
    catalogue.complete({"PCMU/8000/1", "OPUS/48000/2", "iLBC/8000/1", "SPEEX/8000/1", "AMR-WB/16000/1",
                        "BV16/8000/1", "vorbis/44100/2", "BV16/8000/1", "PCMA/8000/1"});
    const std::vector<Entry> expected{
        {"opus/48000/2", "Opus 24 kHz"}, {"PCMA/8000/1", "G.711 A-law"},
        {"PCMU/8000/1", "G.711 u-law"},  {"AMR-WB/16000/1", "AMR-WB 16 kHz"},
        {"iLBC/8000/1", "iLBC 8 kHz"},   {"speex/8000/1", "Speex 8 kHz"},
        {"BV16/8000/1", "BV16/8000/1~"}, {"vorbis/44100/2", "vorbis/44100/2~"},
    };
    EXPECT_EQ(catalogue.entries(), expected);
}

TEST(CodecCatalogue, EachStartCompletesTheFixedListAfresh)
{
    CodecCatalogue catalogue;
    catalogue.complete({"PCMU/8000/1", "BV16/8000/1"});
    // The second call must not build on the result of the first: BV16 disappears, and G729, which
    // the first call had dropped, is back.
    catalogue.complete({"G729/8000/1", "PCMU/8000/1"});
    const std::vector<Entry> expected{{"PCMU/8000/1", "G.711 u-law"}, {"G729/8000/1", "G.729 8 kHz"}};
    EXPECT_EQ(catalogue.entries(), expected);
}

struct PriorityCase {
    QStringList stack;
    QStringList order;
    std::vector<CodecPriority> expected;
};

class Priorities : public testing::TestWithParam<PriorityCase>
{
};

// The result keeps the stack's order and spelling. A codec at place n of the user's order, counted
// from 0, gets 128 - n, and one that is not listed gets 0.
TEST_P(Priorities, ListedCodecsCountDownFrom128)
{
    EXPECT_EQ(codecPriorities(GetParam().stack, GetParam().order), GetParam().expected);
}

// In the second case opus is at place 1 and gets 127, PCMU at place 3 gets 125. In the last one
// PCMU is listed at places 0 and 2, and the later place counts: 126.
INSTANTIATE_TEST_SUITE_P(
    Table, Priorities,
    testing::Values(
        PriorityCase{{"PCMU/8000/1", "PCMA/8000/1", "G722/16000/1"},
                     {"PCMA/8000/1", "PCMU/8000/1"},
                     {{"PCMU/8000/1", 127}, {"PCMA/8000/1", 128}, {"G722/16000/1", 0}}},
        // a codec the stack lacks still uses up its place
        PriorityCase{{"PCMU/8000/1", "OPUS/48000/2"},
                     {"G729/8000/1", "opus/48000/2", "AMR/8000/1", "PCMU/8000/1"},
                     {{"PCMU/8000/1", 125}, {"OPUS/48000/2", 127}}},
        PriorityCase{{"PCMU/8000/1", "PCMA/8000/1"}, {}, {{"PCMU/8000/1", 0}, {"PCMA/8000/1", 0}}},
        PriorityCase{
            {"PCMU/8000/1"}, {"PCMU/8000/1", "PCMA/8000/1", "PCMU/8000/1"}, {{"PCMU/8000/1", 126}}}));

}  // namespace
