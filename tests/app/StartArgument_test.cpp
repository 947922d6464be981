/*
 * Checks what one argument means for a start, depending on whether an instance runs already. A
 * first instance gets flags and perhaps a pending argument; a second one gets the kind of message
 * to relay. The same word can differ between the two: /answer ends a first instance at once, but
 * is relayed as a command by a second.
 */
#include "app/StartArgument.h"

#include <gtest/gtest.h>

namespace {

struct FirstCase {
    const char *argument;
    bool existed, silent;
    bool exitAtOnce, hidden, keepOutOfSight;
    const char *pending;
};

void PrintTo(const FirstCase &c, std::ostream *os)
{
    *os << '"' << c.argument << "\" existed=" << c.existed << " silent=" << c.silent;
}

class FirstInstance : public testing::TestWithParam<FirstCase> {};

TEST_P(FirstInstance, ArgumentDecidesTheStart)
{
    const FirstCase &c = GetParam();
    const StartArgument start = StartArgument::forFirstInstance(QString::fromUtf8(c.argument), c.existed, c.silent);
    EXPECT_EQ(start.exitAtOnce, c.exitAtOnce);
    EXPECT_EQ(start.hidden, c.hidden);
    EXPECT_EQ(start.keepOutOfSight, c.keepOutOfSight);
    // Holds the argument unchanged, scheme included, and is empty when the start itself has used
    // the argument up.
    EXPECT_EQ(start.pending, QString::fromUtf8(c.pending));
}

// With existed true, silent acts like /minimized: out of sight, but not hidden. /hidden sets both
// flags even when existed is false. Case counts, so /EXIT does not end the start but stays pending
// like an address.
INSTANTIATE_TEST_SUITE_P(
    Table, FirstInstance,
    testing::Values(FirstCase{"", true, false, false, false, false, ""},
                    FirstCase{"/exit", true, false, true, false, false, ""},
                    FirstCase{"/answer", true, false, true, false, false, ""},
                    FirstCase{"/hangupall", true, false, true, false, false, ""},
                    FirstCase{"/minimized", true, false, false, false, true, ""},
                    // the first run shows the window whatever asks to hide it
                    FirstCase{"/minimized", false, false, false, false, false, ""},
                    FirstCase{"", false, true, false, false, false, ""},
                    FirstCase{"", true, true, false, false, true, ""},
                    FirstCase{"/hidden", false, false, false, true, true, ""},
                    FirstCase{"sip:100@example.com", true, false, false, false, false, "sip:100@example.com"},
                    FirstCase{"/EXIT", true, false, false, false, false, "/EXIT"}));

TEST(SecondInstance, WhatIsRelayed)
{
    using Relay = StartArgument::Relay;
    EXPECT_EQ(StartArgument::forSecondInstance(QStringLiteral("/exit")), Relay::Close);
    EXPECT_EQ(StartArgument::forSecondInstance(QStringLiteral("/minimized")), Relay::Nothing);
    EXPECT_EQ(StartArgument::forSecondInstance(QStringLiteral("/hidden")), Relay::Nothing);
    EXPECT_EQ(StartArgument::forSecondInstance(QString()), Relay::BringToFront);
    // These go on as commands whatever their form; the kind alone does not tell a call from a
    // slash command.
    for (const char *command : {"/answer", "/hangupall", "/dtmf:1", "/transfer:2", "rivo:answer", "tel:123"})
        EXPECT_EQ(StartArgument::forSecondInstance(QString::fromLatin1(command)), Relay::Command) << command;
}

}  // namespace
