/*
 * Checks the rules that settle what happens to an incoming call: refuse it, let it ring, answer it
 * now or later, or decline it. The first tables and tests take the rules one by one, each with
 * settings and an invite built from a single row. The last table runs DecideIncoming, which
 * combines them, and so pins their order: duplicate party and busy, then a repeated Call-ID, then
 * the deny rule, then auto answer and the hidden start. How far a call got shows in which fields
 * of the decision are filled.
 */
#include "calls/IncomingCallPolicy.h"

#include "settings/AppSettings.h"

#include <gtest/gtest.h>

namespace
{

QString Text(const char *text)
{
    return QString::fromUtf8(text);
}

// Builds a call that exists beside the new one. By default it is confirmed and outgoing, which
// counts as active, so naming another party in a row is enough to make the line busy when call
// waiting is off.
CallInfo OtherCall(const char *remoteInfo, CallState state = CallState::Confirmed,
                   CallRole role = CallRole::Caller)
{
    CallInfo call;
    call.role = role;
    call.remoteInfo = Text(remoteInfo);
    call.state = state;
    return call;
}

struct DenyCase {
    const char *rule;
    // Matters to the "button" rule alone: the rows with an empty rule and with "user" have it on
    // and still let the call through.
    bool DND;
    // With 0 the "domain" and "remotedomain" rules let through hosts that differ from the
    // account's, while "user" and "userdomain" go on comparing.
    int accountId;
    const char *username, *domain;
    const char *localUser, *localHost;
    const char *remoteInfo;
    const char *reason; // nullptr: let through
};

void PrintTo(const DenyCase &c, std::ostream *os)
{
    *os << '"' << c.rule << "\" account " << c.accountId << " " << c.username << "@" << c.domain << " to "
        << c.localUser << "@" << c.localHost << " from " << c.remoteInfo;
}

class DenyReasonTest : public testing::TestWithParam<DenyCase>
{
};

TEST_P(DenyReasonTest, Decides)
{
    const DenyCase &c = GetParam();
    AppSettings settings;
    settings.denyIncoming = Text(c.rule);
    settings.DND = c.DND;
    settings.accountId = c.accountId;
    settings.account.username = Text(c.username);
    settings.account.domain = Text(c.domain);
    IncomingInvite invite;
    invite.localUser = Text(c.localUser);
    invite.localHost = Text(c.localHost);
    invite.remoteInfo = Text(c.remoteInfo);

    const std::optional<QString> reason = DenyReason(settings, invite);
    // A null reason expects an empty optional, not an empty text, since having a value at all is
    // what marks a refusal.
    if (c.reason)
        EXPECT_EQ(reason, Text(c.reason));
    else
        EXPECT_EQ(reason, std::nullopt);
}

// User names and hosts are compared with case: "Bob" is denied for "bob", and "PBX" for "pbx".
// "userdomain" needs both parts of the called address to match, so eve@pbx and bob@other are each
// denied, but it ignores where the call comes from. If the account has no domain, the user alone
// decides, which lets bob@other through.
INSTANTIATE_TEST_SUITE_P(
    Table, DenyReasonTest,
    testing::Values(DenyCase{"", true, 1, "bob", "pbx", "eve", "other", "sip:x@other", nullptr},
                    DenyCase{"button", false, 1, "bob", "pbx", "eve", "other", "sip:x@other", nullptr},
                    DenyCase{"button", true, 1, "bob", "pbx", "bob", "pbx", "sip:x@pbx", "Do Not Disturb"},
                    DenyCase{"user", true, 1, "bob", "pbx", "bob", "other", "sip:x@other", nullptr},
                    DenyCase{"user", false, 0, "bob", "pbx", "eve", "pbx", "sip:x@pbx", "Denied"},
                    DenyCase{"user", false, 1, "bob", "pbx", "Bob", "pbx", "sip:x@pbx", "Denied"},
                    DenyCase{"domain", false, 0, "bob", "pbx", "eve", "other", "sip:x@other", nullptr},
                    DenyCase{"domain", false, 1, "bob", "pbx", "eve", "pbx", "sip:x@other", nullptr},
                    DenyCase{"domain", false, 1, "bob", "pbx", "bob", "other", "sip:x@pbx", "Denied"},
                    DenyCase{"domain", false, 1, "bob", "pbx", "bob", "PBX", "sip:x@pbx", "Denied"},
                    DenyCase{"userdomain", false, 0, "bob", "pbx", "bob", "pbx", "sip:x@other", nullptr},
                    DenyCase{"userdomain", false, 0, "bob", "", "bob", "other", "sip:x@other", nullptr},
                    DenyCase{"userdomain", false, 0, "bob", "pbx", "eve", "pbx", "sip:x@pbx", "Denied"},
                    DenyCase{"userdomain", false, 0, "bob", "pbx", "bob", "other", "sip:x@pbx", "Denied"},
                    DenyCase{"remotedomain", false, 0, "bob", "pbx", "eve", "other", "sip:x@other", nullptr},
                    DenyCase{"remotedomain", false, 1, "bob", "pbx", "eve", "other", "sip:x@pbx", nullptr},
                    DenyCase{"remotedomain", false, 1, "bob", "pbx", "bob", "pbx", "sip:x@other", "Denied"},
                    DenyCase{"remotedomain", false, 1, "bob", "pbx", "bob", "pbx", "sip:x@Pbx", "Denied"},
                    DenyCase{"all", false, 0, "bob", "pbx", "bob", "pbx", "sip:x@pbx", "Denied"}));

// Marks an empty result in the table. It cannot be 0, because answer-after=0 is a real delay that
// means answering without waiting.
constexpr int kNoAnswer = -1;

struct AutoAnswerCase {
    const char *rule;
    // Switches the "button" rule on and off; "all" and "header" give their result without it, and
    // an empty rule is not woken by it.
    bool AA;
    const char *autoAnswerHeader, *callInfo;
    int delay; // kNoAnswer: rings for the user
};

void PrintTo(const AutoAnswerCase &c, std::ostream *os)
{
    *os << '"' << c.rule << "\" AA " << c.AA << " X-AUTOANSWER \"" << c.autoAnswerHeader << "\" Call-Info \""
        << c.callInfo << '"';
}

class AutoAnswerDelayTest : public testing::TestWithParam<AutoAnswerCase>
{
};

TEST_P(AutoAnswerDelayTest, Decides)
{
    const AutoAnswerCase &c = GetParam();
    AppSettings settings;
    settings.autoAnswer = Text(c.rule);
    settings.AA = c.AA;
    // Differs from the 5 and 0 used in the Call-Info rows, so the result tells its source: 3 comes
    // from the settings, 5 or 0 from the header.
    settings.autoAnswerDelay = 3;
    IncomingInvite invite;
    invite.autoAnswerHeader = Text(c.autoAnswerHeader);
    invite.callInfo = Text(c.callInfo);

    EXPECT_EQ(AutoAnswerDelay(settings, invite).value_or(kNoAnswer), c.delay);
}

// Under "header", X-AUTOANSWER is looked at first: "true" or "1", in any case, gives the
// configured 3 even beside answer-after=5. A value such as "no" does not forbid answering, it only
// passes the choice on to Call-Info, which then gives 5. There "answer-after" must be in lower
// case and carry a number, or the call just rings.
INSTANTIATE_TEST_SUITE_P(
    Table, AutoAnswerDelayTest,
    testing::Values(AutoAnswerCase{"", true, "true", "answer-after=5", kNoAnswer},
                    AutoAnswerCase{"button", false, "true", "answer-after=5", kNoAnswer},
                    AutoAnswerCase{"button", true, "", "", 3}, AutoAnswerCase{"all", false, "", "", 3},
                    AutoAnswerCase{"header", true, "", "", kNoAnswer},
                    AutoAnswerCase{"header", false, "true", "", 3},
                    AutoAnswerCase{"header", false, "1", "", 3},
                    AutoAnswerCase{"header", false, "TRUE", "", 3},
                    AutoAnswerCase{"header", false, "no", "", kNoAnswer},
                    AutoAnswerCase{"header", false, "", "<sip:pbx>;info=Auto Answer", 3},
                    AutoAnswerCase{"header", false, "", "<sip:pbx>;answer-after=5", 5},
                    AutoAnswerCase{"header", false, "", "<sip:pbx>;answer-after=0", 0},
                    AutoAnswerCase{"header", false, "", "<sip:pbx>;Answer-After=5", kNoAnswer},
                    AutoAnswerCase{"header", false, "", "<sip:pbx>;answer-after=", kNoAnswer},
                    AutoAnswerCase{"header", false, "true", "<sip:pbx>;answer-after=5", 3},
                    AutoAnswerCase{"header", false, "no", "<sip:pbx>;answer-after=5", 5}));

struct BusyCase {
    bool callWaiting;
    // 0 sets no limit, as the row with 32 calls shows. Otherwise the limit itself is still
    // allowed: with 2, two calls pass and a third is busy.
    int maxConcurrentCalls;
    // Includes the new call. With call waiting off, 1 is therefore not busy and 2 is, even where
    // the maximum is 5.
    int liveCalls;
    bool busy;
};

void PrintTo(const BusyCase &c, std::ostream *os)
{
    *os << "callWaiting " << c.callWaiting << " max " << c.maxConcurrentCalls << " calls " << c.liveCalls;
}

class IsBusyTest : public testing::TestWithParam<BusyCase>
{
};

TEST_P(IsBusyTest, Decides)
{
    const BusyCase &c = GetParam();
    AppSettings settings;
    settings.callWaiting = c.callWaiting;
    settings.maxConcurrentCalls = c.maxConcurrentCalls;
    EXPECT_EQ(IsBusy(settings, c.liveCalls), c.busy);
}

INSTANTIATE_TEST_SUITE_P(Table, IsBusyTest,
                         testing::Values(BusyCase{false, 0, 1, false}, BusyCase{false, 0, 2, true},
                                         BusyCase{true, 0, 32, false}, BusyCase{true, 2, 2, false},
                                         BusyCase{true, 2, 3, true}, BusyCase{false, 5, 2, true}));

TEST(IsDuplicateParty, ComparesUserAndHost)
{
    const QList<CallInfo> others{OtherCall(R"("Ann" <sip:200@pbx>)")};
    // The display name and the URI parameters are left out of the comparison; only 200 and pbx
    // count.
    EXPECT_TRUE(IsDuplicateParty(QStringLiteral("Other Name <sip:200@pbx;transport=tcp>"), others));
    EXPECT_FALSE(IsDuplicateParty(QStringLiteral("sip:200@pbx2"), others));
    EXPECT_FALSE(IsDuplicateParty(QStringLiteral("sip:201@pbx"), others));
    // With no other calls there is nothing to duplicate.
    EXPECT_FALSE(IsDuplicateParty(QStringLiteral("sip:200@pbx"), {}));
}

TEST(DiversionOf, TakesUserElseHost)
{
    // What follows the address, such as the reason, is not part of the result.
    EXPECT_EQ(DiversionOf(QStringLiteral("<sip:100@pbx>;reason=unconditional")), QStringLiteral("100"));
    EXPECT_EQ(DiversionOf(QStringLiteral("<sip:pbx.example>")), QStringLiteral("pbx.example"));
    // A call without the header gives an empty text.
    EXPECT_EQ(DiversionOf(QString()), QString());
}

TEST(IdentityOf, PrefersAssertedIdentity)
{
    IncomingInvite invite;
    invite.remotePartyId = QStringLiteral("<sip:2@pbx>;party=calling");
    // The header comes back whole, parameters included; taking it apart is left to others.
    EXPECT_EQ(IdentityOf(invite), invite.remotePartyId);
    // Both headers are set from here on, so the next check shows which one wins.
    invite.assertedIdentity = QStringLiteral("<sip:1@pbx>");
    EXPECT_EQ(IdentityOf(invite), invite.assertedIdentity);
}

TEST(CountActiveCalls, SkipsUnansweredIncomingAndEndedCalls)
{
    // Two calls count: "c", an incoming call that was answered, and "d", an outgoing one that is
    // still ringing. "a" and "b" are incoming and unanswered, and "e" has ended.
    const QList<CallInfo> calls{OtherCall("a", CallState::Incoming, CallRole::Callee),
                                OtherCall("b", CallState::Early, CallRole::Callee),
                                OtherCall("c", CallState::Confirmed, CallRole::Callee),
                                OtherCall("d", CallState::Early, CallRole::Caller),
                                OtherCall("e", CallState::Disconnected, CallRole::Caller)};
    EXPECT_EQ(CountActiveCalls(calls), 2);
    EXPECT_EQ(CountActiveCalls({}), 0);
}

using Action = IncomingDecision::Action;

// How far the call got before the decision: its name is always read, the
// Diversion and identity headers past the busy rule, the caller remembered
// past the deny rule.
enum class Stored { Name, Headers, Caller };

// The defaults describe a lone call that simply rings, so a row names only what differs.
// Designated initializers must follow the order of the fields, so moving a field here means
// reordering the rows that use it.
struct DecisionCase {
    const char *name;
    // Null means the new call is alone. The text is compared with alice@pbx: the same user and
    // host make a duplicate, while sip:alice@pbx2 does not.
    const char *other = nullptr; // remote info of another call
    CallState otherState = CallState::Confirmed;
    bool callWaiting = true;
    const char *denyIncoming = "";
    const char *autoAnswer = "";
    const char *callInfo = "";
    const char *lastHandledCallId = "";
    // Only one delayed answer can be pending. When this is true, a call with answer-after=5 just
    // rings and its answerDelay stays 0.
    bool delayedAnswerWaiting = false;
    bool startedHidden = false;
    Action action = Action::Ring;
    const char *reason = "";
    // Above 0 only together with RingThenAnswer.
    int answerDelay = 0;
    Stored stored = Stored::Caller;
};

void PrintTo(const DecisionCase &c, std::ostream *os)
{
    *os << c.name;
}

class DecideIncomingTest : public testing::TestWithParam<DecisionCase>
{
};

TEST_P(DecideIncomingTest, Decides)
{
    const DecisionCase &c = GetParam();
    AppSettings settings;
    settings.callWaiting = c.callWaiting;
    settings.denyIncoming = Text(c.denyIncoming);
    // The configured delay is left at its default, and the rows that answer at once under "all"
    // depend on that being 0.
    settings.autoAnswer = Text(c.autoAnswer);
    settings.startedHidden = c.startedHidden;
    IncomingInvite invite;
    invite.remoteInfo = QStringLiteral(R"("Alice" <sip:alice@pbx>)");
    // Every row uses this Call-ID, so a lastHandledCallId of "call-1" makes the call a repeat and
    // "call-0" does not.
    invite.callIdHeader = QStringLiteral("call-1");
    invite.callInfo = Text(c.callInfo);
    invite.diversion = QStringLiteral("<sip:100@pbx>");
    // The asserted identity stays empty, which makes this header the expected identity.
    invite.remotePartyId = QStringLiteral("<sip:+15550100@pbx>");
    IncomingContext context;
    if (c.other)
        context.otherCalls.append(OtherCall(c.other, c.otherState));
    context.lastHandledCallId = Text(c.lastHandledCallId);
    context.delayedAnswerWaiting = c.delayedAnswerWaiting;

    const IncomingDecision decision = DecideIncoming(settings, invite, context);
    EXPECT_EQ(decision.action, c.action);
    EXPECT_EQ(decision.refusalReason, Text(c.reason));
    EXPECT_EQ(decision.answerDelay, c.answerDelay);
    // Expected in every row, even for a call refused by the first rule, because the name is read
    // before any rule is applied.
    EXPECT_EQ(decision.displayName, QStringLiteral("Alice"));
    // A call refused as a duplicate or as busy stops before these headers are read, so both fields
    // have to be empty.
    const bool headersRead = c.stored != Stored::Name;
    EXPECT_EQ(decision.diversion, headersRead ? QStringLiteral("100") : QString());
    EXPECT_EQ(decision.identity, headersRead ? invite.remotePartyId : QString());
    // A denied or repeated call must leave this without a value rather than empty, so that it
    // cannot pass for a caller to remember. A call declined while hidden has passed the deny rule
    // and does set it.
    if (c.stored == Stored::Caller)
        EXPECT_EQ(decision.lastCallNumber, QStringLiteral("alice"));
    else
        EXPECT_EQ(decision.lastCallNumber, std::nullopt);
}

// Neighbouring rows often differ in a single condition. Under "all" with delay 0, a lone call is
// answered at once, but another call makes it ring instead; with answer-after=5 the other call
// changes nothing and the answer still follows after 5. A hidden start works the other way round:
// delay 0 is answered, while a delay of 5 is declined just like a call without auto answer.
INSTANTIATE_TEST_SUITE_P(
    Table, DecideIncomingTest,
    testing::Values(
        DecisionCase{.name = "rings"},
        DecisionCase{.name = "duplicate party before deny",
                     .other = "sip:alice@pbx",
                     .denyIncoming = "all",
                     .action = Action::RefuseBusy,
                     .stored = Stored::Name},
        DecisionCase{.name = "same user other host rings", .other = "sip:alice@pbx2"},
        DecisionCase{.name = "call waiting off",
                     .other = "sip:carol@pbx",
                     .callWaiting = false,
                     .action = Action::RefuseBusy,
                     .stored = Stored::Name},
        DecisionCase{.name = "ended call is not counted",
                     .other = "sip:carol@pbx",
                     .otherState = CallState::Disconnected,
                     .callWaiting = false},
        DecisionCase{.name = "repeated Call-ID before deny",
                     .denyIncoming = "all",
                     .lastHandledCallId = "call-1",
                     .action = Action::RefuseRepeated,
                     .stored = Stored::Headers},
        DecisionCase{.name = "other Call-ID", .lastHandledCallId = "call-0"},
        DecisionCase{.name = "denied",
                     .denyIncoming = "all",
                     .action = Action::RefuseBusy,
                     .reason = "Denied",
                     .stored = Stored::Headers},
        DecisionCase{.name = "deny before auto answer",
                     .denyIncoming = "all",
                     .autoAnswer = "all",
                     .action = Action::RefuseBusy,
                     .reason = "Denied",
                     .stored = Stored::Headers},
        DecisionCase{.name = "answers at once", .autoAnswer = "all", .action = Action::AnswerNow},
        DecisionCase{
            .name = "delay 0 with another call rings", .other = "sip:carol@pbx", .autoAnswer = "all"},
        DecisionCase{.name = "delay 0 while hidden answers",
                     .autoAnswer = "all",
                     .startedHidden = true,
                     .action = Action::AnswerNow},
        DecisionCase{.name = "answer after",
                     .autoAnswer = "header",
                     .callInfo = "<sip:pbx>;answer-after=5",
                     .action = Action::RingThenAnswer,
                     .answerDelay = 5},
        DecisionCase{.name = "delayed answer with another call waits too",
                     .other = "sip:carol@pbx",
                     .autoAnswer = "header",
                     .callInfo = "<sip:pbx>;answer-after=5",
                     .action = Action::RingThenAnswer,
                     .answerDelay = 5},
        DecisionCase{.name = "second delayed answer rings",
                     .autoAnswer = "header",
                     .callInfo = "<sip:pbx>;answer-after=5",
                     .delayedAnswerWaiting = true},
        DecisionCase{.name = "hidden declines", .startedHidden = true, .action = Action::DeclineHidden},
        DecisionCase{.name = "hidden declines a delayed answer",
                     .autoAnswer = "header",
                     .callInfo = "<sip:pbx>;answer-after=5",
                     .startedHidden = true,
                     .action = Action::DeclineHidden}));

} // namespace
