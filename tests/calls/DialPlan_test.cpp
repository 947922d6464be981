#include "calls/DialPlan.h"

#include <gtest/gtest.h>

namespace
{

struct DialPlanCase {
    const char *dialPlan;
    const char *number;
    const char *expected;
};

void PrintTo(const DialPlanCase &c, std::ostream *os)
{
    *os << '"' << c.dialPlan << "\" on " << c.number;
}

class ApplyDialPlanTest : public testing::TestWithParam<DialPlanCase>
{
};

TEST_P(ApplyDialPlanTest, RewritesTheNumber)
{
    const DialPlanCase &c = GetParam();
    EXPECT_EQ(ApplyDialPlan(QString::fromUtf8(c.dialPlan), QString::fromUtf8(c.number)),
              QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ApplyDialPlanTest,
    testing::Values(DialPlanCase{"<011:+>x.", "0114420", "+4420"},
                    DialPlanCase{"(1xxxxxxxxxx|<555:1617555>xxxx)", "5551234", "16175551234"},
                    DialPlanCase{"(1xxxxxxxxxx|<555:1617555>xxxx)", "16175551234", "16175551234"},
                    // the first match ends the search even without replacements
                    DialPlanCase{"<9:>xxxxxx|<1:001>x.", "9123456", "9123456"},
                    DialPlanCase{"<9:>xxxxxx|<1:001>x.", "1234", "001234"},
                    DialPlanCase{"<0:00>xx<1:99>x", "02115", "0021995"}));

INSTANTIATE_TEST_SUITE_P(
    Syntax, ApplyDialPlanTest,
    testing::Values(DialPlanCase{"", "123", "123"}, DialPlanCase{"  ( ) ", "123", "123"},
                    DialPlanCase{" (<1:2>x) ", "15", "25"}, DialPlanCase{"||<1:2>x||", "15", "25"},
                    // the whole number must match
                    DialPlanCase{"<1:2>x", "155", "155"}, DialPlanCase{"<1:2>x", "5", "5"},
                    // spaces inside a rule are part of the pattern
                    DialPlanCase{"<1:2> x", "15", "15"}, DialPlanCase{"<1:2> x", "1 5", "2 5"},
                    DialPlanCase{"X<5:6>", "45", "46"},
                    // case-sensitive
                    DialPlanCase{"<a:b>x", "A1", "A1"}, DialPlanCase{"<a:b>x", "a1", "b1"},
                    // text between angle brackets without ":" is plain pattern
                    DialPlanCase{"<12>x|<1:9>x.", "123", "123"}, DialPlanCase{"<>1<2:3>", "12", "13"},
                    DialPlanCase{"<:+>x.", "44", "+44"},
                    // an unfinished substitution is dropped
                    DialPlanCase{"1x<2:3|<1:9>x", "15", "15"},
                    // braces capture, parentheses only group
                    DialPlanCase{"{1}(0)?<2:9>", "102", "902"},
                    // a parenthesis that opens the plan is stripped as if it enclosed it
                    DialPlanCase{"(0)?<1:9>", "1", "1"}, DialPlanCase{"x(0)?<1:9>", "51", "59"},
                    DialPlanCase{"[0-4]<5:6>", "35", "36"}, DialPlanCase{"[^0-4]<5:6>", "35", "35"},
                    DialPlanCase{"[(]<5:6>", "(5", "(6"}, DialPlanCase{R"(\{<5:6>\})", "{5}", "{6}"},
                    // a bare "*" repeats nothing, so the rule is skipped
                    DialPlanCase{R"(*67x.|<\*67:#31#>x.)", "*675551234", "#31#5551234"},
                    DialPlanCase{R"(<\*67:>x.|<\*67:#31#>x.)", "*675551234", "*675551234"},
                    DialPlanCase{"<1:2>x{|<1:3>x", "15", "35"},
                    // an optional group that matched nothing has nothing to replace
                    DialPlanCase{"<1:2>?<5:6>", "5", "6"}, DialPlanCase{"<1:2>?<5:6>", "15", "26"}));

} // namespace
