/*
 * Feeds single argument strings to RemoteCommand::parse() and checks the action and text that come
 * back, then does the same for numberToPlace() and plain addresses. Each table row becomes a test
 * of its own, and the rows share no state, so a new case is just a new row. The tables are split
 * by how the argument begins: rivo:, a slash, or an address to call. An empty text goes with None
 * and with the commands that carry no data.
 */
#include "app/RemoteCommand.h"

#include <gtest/gtest.h>

namespace
{

using Action = RemoteCommand::Action;

struct CommandCase {
    const char *argument;
    Action action;
    const char *text;
};

// GoogleTest finds this overload through the namespace of its type, so the two must stay together.
// The quotes make blanks at either end of an argument visible.
void PrintTo(const CommandCase &c, std::ostream *os)
{
    *os << '"' << c.argument << '"';
}

class RemoteCommandTest : public testing::TestWithParam<CommandCase>
{
};

TEST_P(RemoteCommandTest, Classifies)
{
    const CommandCase &c = GetParam();
    // Decoding as UTF-8 matters for the bytes E2 80 A8 in one of the rows: they become the single
    // character U+2028, a line separator, and the command ends there.
    const RemoteCommand command = RemoteCommand::parse(QString::fromUtf8(c.argument));
    EXPECT_EQ(command.action, c.action);
    EXPECT_EQ(command.text, QString::fromUtf8(c.text));
}

// The rest after rivo: may carry a scheme of its own: rivo:sip:200@pbx loses both and gives
// 200@pbx. A transfer_ without a target is None, not a call to a number of that name.
INSTANTIATE_TEST_SUITE_P(
    Rivo, RemoteCommandTest,
    testing::Values(
        CommandCase{"rivo:minimize", Action::Minimize, ""}, CommandCase{"rivo:answer", Action::Answer, ""},
        CommandCase{"rivo:hangupall", Action::HangUpAll, ""}, CommandCase{"rivo:hold", Action::Hold, ""},
        CommandCase{"rivo:transfer_201", Action::Transfer, "201"},
        CommandCase{"rivo:transfer_", Action::None, ""}, CommandCase{"rivo:micmute", Action::MicMute, ""},
        CommandCase{"rivo:speakmute", Action::SpeakerMute, ""}, CommandCase{"rivo:micup", Action::MicUp, ""},
        CommandCase{"rivo:micdown", Action::MicDown, ""}, CommandCase{"rivo:speakup", Action::SpeakerUp, ""},
        CommandCase{"rivo:speakdown", Action::SpeakerDown, ""},
        // words compare exactly; anything else is a number to call
        CommandCase{"rivo:Answer", Action::Call, "Answer"}, CommandCase{"rivo:200", Action::Call, "200"},
        CommandCase{"rivo:sip:200@pbx", Action::Call, "200@pbx"}, CommandCase{"rivo:", Action::None, ""},
        // the prefix itself is case-sensitive
        CommandCase{"RIVO:answer", Action::Call, "RIVO:answer"},
        CommandCase{" \"rivo:hold\" ", Action::Hold, ""}));

// What follows /dtmf: or /transfer: is handed on as it stands, so the transfer target keeps its
// sip:, unlike an address to call. /answer has to be the whole argument; with more behind it, the
// string counts as a number.
INSTANTIATE_TEST_SUITE_P(
    Slash, RemoteCommandTest,
    testing::Values(CommandCase{"/answer", Action::Answer, ""},
                    CommandCase{"/hangupall", Action::HangUpAll, ""},
                    CommandCase{"/dtmf:123", Action::Dtmf, "123"}, CommandCase{"/dtmf:", Action::None, ""},
                    CommandCase{"/transfer:sip:300@pbx", Action::Transfer, "sip:300@pbx"},
                    CommandCase{"/transfer:", Action::None, ""},
                    // prefixes only count at the very start
                    CommandCase{"x/dtmf:1", Action::Call, "x/dtmf:1"},
                    CommandCase{"/answer now", Action::Call, "/answer now"}));

// Outer blanks and quotes do not hide a scheme, and sip:, tel: and callto: match in any case. A
// blank inside stays: "200 Bob" is still a Call here, and it is numberToPlace() that turns it into
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Call, RemoteCommandTest,
    testing::Values(CommandCase{"", Action::None, ""}, CommandCase{"   ", Action::None, ""},
                    CommandCase{"\"\"", Action::None, ""}, CommandCase{"200", Action::Call, "200"},
                    CommandCase{"sip:200@example.com", Action::Call, "200@example.com"},
                    CommandCase{"\"sip:200@example.com\"", Action::Call, "200@example.com"},
                    CommandCase{"SIP:200@example.com", Action::Call, "200@example.com"},
                    CommandCase{"Tel:+4930123", Action::Call, "+4930123"},
                    CommandCase{"callto:bob", Action::Call, "bob"},
                    CommandCase{"CallTo:bob", Action::Call, "bob"},
                    // other schemes stay
                    CommandCase{"sips:200@example.com", Action::Call, "sips:200@example.com"},
                    CommandCase{"  tel:200  ", Action::Call, "200"},
                    CommandCase{"200 Bob", Action::Call, "200 Bob"}));

// Nothing after a control character is part of the command.
INSTANTIATE_TEST_SUITE_P(
    ControlCharacters, RemoteCommandTest,
    testing::Values(CommandCase{"sip:123@127.0.0.1,1\n[Account1]\nlabel=x", Action::Call, "123@127.0.0.1,1"},
                    CommandCase{"\"sip:200@pbx\"\r\n[Settings]", Action::Call, "200@pbx"},
                    CommandCase{"/dtmf:12\t34", Action::Dtmf, "12"},
                    CommandCase{"/transfer:\x01 300", Action::None, ""},
                    CommandCase{"\n200", Action::Call, "200"},
                    CommandCase{"200\xE2\x80\xA8[Account1]", Action::Call, "200"}));

// An empty number means that the address yields nothing to place.
struct NumberCase {
    const char *address;
    const char *number;
};

void PrintTo(const NumberCase &c, std::ostream *os)
{
    *os << '"' << c.address << '"';
}

class NumberToPlaceTest : public testing::TestWithParam<NumberCase>
{
};

TEST_P(NumberToPlaceTest, OnlyABareNumberIsPlaced)
{
    const NumberCase &c = GetParam();
    EXPECT_EQ(RemoteCommand::numberToPlace(QString::fromUtf8(c.address)), QString::fromUtf8(c.number));
}

// Blanks are not treated alike at both ends: "200 " gives 200, but " 200" gives nothing.
INSTANTIATE_TEST_SUITE_P(Table, NumberToPlaceTest,
                         testing::Values(NumberCase{"200", "200"},
                                         NumberCase{"200@example.com", "200@example.com"},
                                         NumberCase{"200 Bob", ""}, NumberCase{"200 ", "200"},
                                         NumberCase{" 200", ""}, NumberCase{"", ""}));

} // namespace
