/*
 * Checks how the body of a voicemail notification is read. Each row of the table gives a content
 * type, a body and the expected result: true or false for a message summary, no value for other
 * content types. In a summary only the value yes, in upper or lower case, counts as true; a
 * missing line, an empty body or yes please give false.
 */
#include "engine/MessageSummary.h"

#include <gtest/gtest.h>

namespace {

struct SummaryCase {
    const char *contentType;
    const char *body;
    std::optional<bool> waiting;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show a row as text instead of
// raw bytes.
void PrintTo(const SummaryCase &c, std::ostream *os)
{
    *os << '"' << c.contentType << "\" body \"" << c.body << '"';
}

class Summary : public testing::TestWithParam<SummaryCase>
{
};

TEST_P(Summary, MessagesWaitingLineDecides)
{
    EXPECT_EQ(messagesWaiting(QString::fromLatin1(GetParam().contentType), GetParam().body),
              GetParam().waiting);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Summary,
    testing::Values(
        SummaryCase{
            "application/simple-message-summary",
            "Messages-Waiting: yes\r\nMessage-Account: sip:*97@example.com\r\nVoice-Message: 2/8 (0/2)\r\n",
            true},
        SummaryCase{"application/simple-message-summary", "Messages-Waiting: no\r\nVoice-Message: 0/8\r\n",
                    false},
        SummaryCase{"Application/Simple-Message-Summary; charset=utf-8", "messages-waiting :  YES  \n", true},
        SummaryCase{"application/simple-message-summary", "Voice-Message: 2/8\r\n", false},
        SummaryCase{"application/simple-message-summary", "", false},
        SummaryCase{"application/simple-message-summary", "Messages-Waiting: yes please\r\n", false},
        SummaryCase{"application/simple-message-summary", "Message-Account: x\r\nMessages-Waiting:yes", true},
        SummaryCase{"text/plain", "Messages-Waiting: yes\r\n", std::nullopt},
        SummaryCase{"", "Messages-Waiting: yes\r\n", std::nullopt}));

}  // namespace
