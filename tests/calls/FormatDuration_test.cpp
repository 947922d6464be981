/*
 * Checks that a length in seconds becomes clock text, with an hours field from 3600 seconds on and
 * an empty text for zero unless showZero asks for "0:00".
 */
#include "calls/FormatDuration.h"

#include <gtest/gtest.h>

namespace
{

struct DurationCase {
    int seconds;
    bool showZero;
    const char *text;
};

void PrintTo(const DurationCase &c, std::ostream *os)
{
    *os << c.seconds << "s showZero=" << c.showZero;
}

class FormatDurationTest : public testing::TestWithParam<DurationCase>
{
};

TEST_P(FormatDurationTest, Formats)
{
    const DurationCase &c = GetParam();
    EXPECT_EQ(FormatDuration(c.seconds, c.showZero), QString::fromUtf8(c.text));
}

// Only the leading field goes unpadded: 3661 gives "1:01:01". The last row is 36000 + 3540 + 9 =
// 39549 seconds, or "10:59:09".
INSTANTIATE_TEST_SUITE_P(Table, FormatDurationTest,
                         testing::Values(DurationCase{0, false, ""}, DurationCase{0, true, "0:00"},
                                         DurationCase{59, false, "0:59"}, DurationCase{60, false, "1:00"},
                                         DurationCase{3599, false, "59:59"},
                                         DurationCase{3600, false, "1:00:00"},
                                         DurationCase{3661, true, "1:01:01"},
                                         DurationCase{36000 + 59 * 60 + 9, false, "10:59:09"}));

} // namespace
