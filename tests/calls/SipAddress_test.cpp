/*
 * Table tests for splitting a SIP address into its parts and for the small checks on hosts, phone
 * numbers and IPv4 addresses. Inputs and expected parts are UTF-8 literals turned into QString
 * before they are compared. The tables also pin down unusual results, such as a bare word being
 * read as a host, so a change in the parser shows up as a changed row.
 */
#include "calls/SipAddress.h"

#include <gtest/gtest.h>

namespace
{

// The expected parts keep their separators: parameters begin with ";" or "?", and tail begins with
// the first comma.
struct ParseCase {
    const char *text;
    const char *name, *user, *host, *parameters, *tail;
};

void PrintTo(const ParseCase &c, std::ostream *os)
{
    *os << c.text;
}

class ParseSipAddressTest : public testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseSipAddressTest, SplitsIntoParts)
{
    const ParseCase &c = GetParam();
    const SipAddress address = ParseSipAddress(QString::fromUtf8(c.text));
    EXPECT_EQ(address.name, QString::fromUtf8(c.name));
    EXPECT_EQ(address.user, QString::fromUtf8(c.user));
    EXPECT_EQ(address.host, QString::fromUtf8(c.host));
    EXPECT_EQ(address.parameters, QString::fromUtf8(c.parameters));
    EXPECT_EQ(address.tail, QString::fromUtf8(c.tail));
}

// For "Bob <sip:1@pbx>,23#" the tail ",23#" comes off at the comma, the quoted or plain text
// before "<" becomes the name, and "1@pbx" splits at the "@". Without an "@" the text is the host,
// as in "300". The "sip:" prefix is removed only in lower case, so "SIP:1" and "sips:1" stay whole
// in the user. The name "UnKnown" is read as no name.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseSipAddressTest,
    testing::Values(ParseCase{R"("Bob" <sip:200@pbx;transport=tcp>)", "Bob", "200", "pbx", ";transport=tcp",
                              ""},
                    ParseCase{"300", "", "", "300", "", ""}, ParseCase{"", "", "", "", "", ""},
                    ParseCase{"sip:alice@example.com:5070", "", "alice", "example.com:5070", "", ""},
                    ParseCase{"<sip:alice@example.com>", "", "alice", "example.com", "", ""},
                    ParseCase{"bob@10.0.0.1", "", "bob", "10.0.0.1", "", ""},
                    // ";" wins over an earlier "?"
                    ParseCase{"sip:pbx?subject=x;y", "", "", "pbx?subject=x", ";y", ""},
                    ParseCase{"sip:pbx?subject=x", "", "", "pbx", "?subject=x", ""},
                    ParseCase{R"(  "Carol Q" <sip:7@pbx>)", "Carol Q", "7", "pbx", "", ""},
                    ParseCase{"UnKnown <sip:1@pbx>", "", "1", "pbx", "", ""},
                    ParseCase{"Bob <sip:1@pbx>,23#", "Bob", "1", "pbx", "", ",23#"},
                    ParseCase{"1,234,5", "", "", "1", "", ",234,5"}, ParseCase{",9", "", "", "", "", ",9"},
                    // a closing ">" is dropped only at the very end
                    ParseCase{"<sip:1@pbx>;x", "", "1", "pbx>", ";x", ""},
                    ParseCase{"SIP:1@pbx", "", "SIP:1", "pbx", "", ""},
                    ParseCase{"sips:1@pbx", "", "sips:1", "pbx", "", ""}));

TEST(HostWithoutPort, DropsFromTheFirstColon)
{
    EXPECT_EQ(HostWithoutPort(QStringLiteral("localhost:5070")), QStringLiteral("localhost"));
    EXPECT_EQ(HostWithoutPort(QStringLiteral("10.0.0.1")), QStringLiteral("10.0.0.1"));
    // Cutting at the first colon means that a host which itself contains colons, such as a bare
    // IPv6 address, would lose all but its start.
    EXPECT_EQ(HostWithoutPort(QStringLiteral("a:b:c")), QStringLiteral("a"));
    EXPECT_EQ(HostWithoutPort(QString()), QString());
}

// Shared by the phone number and IPv4 tables below.
struct FlagCase {
    const char *text;
    bool expected;
};

void PrintTo(const FlagCase &c, std::ostream *os)
{
    *os << '"' << c.text << '"';
}

class IsPhoneNumberTest : public testing::TestWithParam<FlagCase>
{
};

TEST_P(IsPhoneNumberTest, Decides)
{
    EXPECT_EQ(IsPhoneNumber(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

// A leading "+" accepts whatever follows, even "+abc" or nothing, while a "+" further in is
// refused, as in "1+2". Empty text counts as a number. A comma is refused, so "1,234" does not
// pass while its dialled tail is still attached.
INSTANTIATE_TEST_SUITE_P(Table, IsPhoneNumberTest,
                         testing::Values(FlagCase{"", true}, FlagCase{"0123456789", true},
                                         FlagCase{"+1 (617) 555-1234", true}, FlagCase{"*67#.", true},
                                         FlagCase{"+abc", true}, FlagCase{"+", true},
                                         FlagCase{"1,234", false}, FlagCase{"12a", false},
                                         FlagCase{"1+2", false}, FlagCase{"bob", false},
                                         FlagCase{"1/2", false}));

class IsIPv4AddressTest : public testing::TestWithParam<FlagCase>
{
};

TEST_P(IsIPv4AddressTest, Decides)
{
    EXPECT_EQ(IsIPv4Address(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, IsIPv4AddressTest,
                         testing::Values(FlagCase{"192.168.1.20", true}, FlagCase{"127.0.0.1", true},
                                         FlagCase{"1.2.3.4", true}, FlagCase{"255.255.255.254", true},
                                         FlagCase{"0.0.0.0", false}, FlagCase{"255.255.255.255", false},
                                         FlagCase{"123", false}, FlagCase{"10.1", false},
                                         FlagCase{"10.0.0.256", false}, FlagCase{"010.0.0.1", false},
                                         FlagCase{"1.2.3.4.5", false}, FlagCase{"1.2.3.", false},
                                         FlagCase{" 1.2.3.4", false}, FlagCase{"+1.2.3.4", false},
                                         FlagCase{"localhost", false}, FlagCase{"", false}));

} // namespace
