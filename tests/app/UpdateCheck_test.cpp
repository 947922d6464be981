/*
 * Checks an update check in three parts: whether one is due, which URL it asks, and what the
 * answer offers. The time, the HTTP status and the body are all passed in as plain values, so the
 * cases need neither a clock nor a network.
 */
#include "app/UpdateCheck.h"

#include <gtest/gtest.h>

namespace {

// Seconds, like the times handed to isDue.
constexpr qint64 kDay = 86400;
constexpr qint64 kNow = 1'800'000'000;

struct DueCase {
    const char *interval;
    qint64 daysAgo;  // of the last check
    bool due;
};

class Intervals : public testing::TestWithParam<DueCase> {};

TEST_P(Intervals, CheckIsDueOncePerInterval)
{
    const DueCase &c = GetParam();
    // The extra second puts the last check just past the whole days: "daily" with 1 day means
    // 86401 seconds ago, with 0 days one second ago. For "always", -1 day places it 86399 seconds
    // in the future, and a check is still due.
    EXPECT_EQ(UpdateCheck::isDue(QString::fromLatin1(c.interval), kNow - c.daysAgo * kDay - 1, kNow), c.due)
        << c.interval << " " << c.daysAgo;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Intervals,
    testing::Values(DueCase{"daily", 0, false}, DueCase{"daily", 1, true}, DueCase{"weekly", 6, false},
                    DueCase{"weekly", 7, true}, DueCase{"", 6, false}, DueCase{"fortnightly", 7, true},
                    DueCase{"monthly", 29, false}, DueCase{"monthly", 30, true}, DueCase{"quarterly", 89, false},
                    DueCase{"quarterly", 90, true}, DueCase{"never", 10000, false}, DueCase{"always", -1, true}));

TEST(UpdateCheck, RequestGoesToTheSiteHostWithVersionAndClient)
{
    EXPECT_EQ(UpdateCheck::requestUrl(QStringLiteral("https://brisavoz.org"), QStringLiteral("2.5.1")),
              QStringLiteral("https://brisavoz.org/softphone-update.txt?version=2.5.1&client=Brisavoz&lite=1"));
    // The path of the site address is dropped and its port kept: "/about/" gives way to the file
    // at the root.
    EXPECT_EQ(UpdateCheck::requestUrl(QStringLiteral("http://127.0.0.1:8080/about/"), QStringLiteral("0.1.0")),
              QStringLiteral("http://127.0.0.1:8080/softphone-update.txt?version=0.1.0&client=Brisavoz&lite=1"));
}

struct AnswerCase {
    // Also becomes part of the test's name, so it must be unique and free of spaces and
    // punctuation.
    const char *name;
    int status;
    QByteArray body;
    bool offered;
    QString downloadUrl;
    QString notes;
};

void PrintTo(const AnswerCase &c, std::ostream *out)
{
    *out << c.name;
}

class Answers : public testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, AQuestionOnlyForANewerVersion)
{
    const AnswerCase &c = GetParam();
    const std::optional<UpdateCheck::Offer> offer = UpdateCheck::newerOffer(c.status, c.body, QStringLiteral("2.5.1"));
    // Stops here on a mismatch, so an offer nobody expected is not compared with the empty fields
    // of a refusing row.
    ASSERT_EQ(offer.has_value(), c.offered);
    if (offer) {
        EXPECT_EQ(offer->downloadUrl, c.downloadUrl);
        EXPECT_EQ(offer->notes, c.notes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, Answers,
    testing::Values(
        AnswerCase{"Newer", 200, "https://brisavoz.org/get\n2.5.2\nFaster start.", true, "https://brisavoz.org/get",
                   "Faster start."},
        AnswerCase{"Same", 200, "https://brisavoz.org/get\n2.5.1\n", false, {}, {}},
        AnswerCase{"SameWithFourParts", 200, "https://brisavoz.org/get\n2.5.1.0\n", false, {}, {}},
        AnswerCase{"Older", 200, "https://brisavoz.org/get\n2.4.9\n", false, {}, {}},
        AnswerCase{"ShortVersionIsNewer", 200, "https://brisavoz.org/get\n2.6\n", true, "https://brisavoz.org/get", ""},
        AnswerCase{"CrLfLines", 200, "https://brisavoz.org/get\r\n 3.0.0 \r\n\r\nLine one\r\nLine two\r\n", true,
                   "https://brisavoz.org/get", "Line one\r\nLine two"},
        AnswerCase{"Utf8Notes", 200, "https://brisavoz.org/get\n3.0\nCorre\xc3\xa7\xc3\xb5" "es", true,
                   "https://brisavoz.org/get", QStringLiteral(u"Correções")},
        AnswerCase{"PartAbove255", 200, "https://brisavoz.org/get\n2.256.0\n", false, {}, {}},
        AnswerCase{"FourDots", 200, "https://brisavoz.org/get\n3.0.0.0.1\n", false, {}, {}},
        AnswerCase{"NotANumber", 200, "https://brisavoz.org/get\n3.x\n", false, {}, {}},
        AnswerCase{"EmptyVersion", 200, "https://brisavoz.org/get\n\nnotes", false, {}, {}},
        AnswerCase{"NoSecondLineFeed", 200, "https://brisavoz.org/get\n3.0.0", false, {}, {}},
        AnswerCase{"NotHttp", 200, "<html>3.0.0</html>\n3.0.0\n", false, {}, {}},
        AnswerCase{"UpperCaseHttp", 200, "HTTPS://brisavoz.org/get\n3.0.0\n", false, {}, {}},
        AnswerCase{"NotFound", 404, "https://brisavoz.org/get\n3.0.0\n", false, {}, {}},
        AnswerCase{"NoAnswer", 0, {}, false, {}, {}}),
    [](const testing::TestParamInfo<AnswerCase> &info) { return info.param.name; });

}  // namespace
