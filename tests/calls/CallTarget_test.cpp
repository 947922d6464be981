/*
 * Checks the way from dialled text to the SIP URI and the account that carries the call.
 * DialStringToUri cleans the text, applies prefix and dial plan and splits off a tail; its URI has
 * no transport yet. PrepareCallTarget accepts such a URI or plain text, chooses the engine account
 * and adds the transport. BuildSipUri is checked for the URI form alone. Every case describes its
 * surroundings in a CallSetup, which Target turns into the account and context the functions take.
 */
#include "calls/CallTarget.h"

#include "settings/Account.h"

#include <gtest/gtest.h>

namespace
{

// The accounts and engine state a case runs against: by default a server
// account "pbx" on TCP, with both engine accounts usable.
struct CallSetup {
    // The defaults let a row name just what differs, as in {.transport = 2}. Changing one changes
    // the meaning of every row that leaves it out.
    const char *domain = "pbx";
    const char *dialingPrefix = "";
    const char *dialPlan = "";
    // 0 means no numbered account; the URI then gets no domain.
    int accountId = 1;
    // In the expected URIs 0 adds no parameter, 1 adds "transport=tcp" and 2 "transport=tls".
    int transport = 1;
    bool stackRunning = true;
    // -1 marks an engine account that can't be used. The two defaults must differ, because the
    // tests tell from the number which account was chosen.
    int activeEngine = 2;
    int localEngine = 5;
};

// Holds the account the context refers to.
struct Target {
    explicit Target(const CallSetup &setup)
        : account(accountOf(setup)), context{account,
                                             setup.accountId,
                                             setup.transport,
                                             setup.stackRunning,
                                             setup.activeEngine,
                                             setup.localEngine}
    {
    }

    static Account accountOf(const CallSetup &setup)
    {
        Account account;
        account.domain = QString::fromUtf8(setup.domain);
        account.dialingPrefix = QString::fromUtf8(setup.dialingPrefix);
        account.dialPlan = QString::fromUtf8(setup.dialPlan);
        return account;
    }

    // Has to stay above context: members are initialised in the order they are declared, and the
    // context is built from this account.
    const Account account;
    const CallTargetContext context;
};

struct BuildCase {
    CallSetup setup;
    const char *text;
    // Leaves the domain off. With a server account active the transport goes too, so "300" becomes
    // "<sip:300>".
    bool viaLocal;
    const char *domain;
    bool withoutTransport;
    const char *uri;
};

void PrintTo(const BuildCase &c, std::ostream *os)
{
    *os << c.text << " viaLocal=" << c.viaLocal << " domain=" << c.domain
        << " withoutTransport=" << c.withoutTransport << " accountId=" << c.setup.accountId
        << " transport=" << c.setup.transport;
}

class BuildSipUriTest : public testing::TestWithParam<BuildCase>
{
};

TEST_P(BuildSipUriTest, MakesTheUri)
{
    const BuildCase &c = GetParam();
    const Target target(c.setup);
    EXPECT_EQ(BuildSipUri(target.context, QString::fromUtf8(c.text), c.viaLocal, QString::fromUtf8(c.domain),
                          c.withoutTransport),
              QString::fromUtf8(c.uri));
}

// Text that names its own host keeps it, as "bob@host" does. The transport goes inside the angle
// brackets, after the address and not after a display name. A scheme in capitals is recognised and
// left as typed.
INSTANTIATE_TEST_SUITE_P(
    Table, BuildSipUriTest,
    testing::Values(
        BuildCase{{}, "200", false, "", false, "<sip:200@pbx;transport=tcp>"},
        BuildCase{{}, "200", false, "", true, "<sip:200@pbx>"},
        BuildCase{{.transport = 2}, "200", false, "other.org", false, "<sip:200@other.org;transport=tls>"},
        BuildCase{{.transport = 0}, "200", false, "", false, "<sip:200@pbx>"},
        BuildCase{{}, R"("Bob" <sip:200@pbx>)", false, "", false, R"("Bob" <sip:200@pbx;transport=tcp>)"},
        BuildCase{{}, "bob@host", false, "", false, "<sip:bob@host;transport=tcp>"},
        BuildCase{{}, "SIP:200", false, "", true, "<SIP:200@pbx>"},
        // the local account while a server account is active
        BuildCase{{}, "300", true, "", true, "<sip:300>"}, BuildCase{{}, "300", true, "", false, "<sip:300>"},
        // no numbered account: no domain, but the local account's transport
        BuildCase{{.accountId = 0, .transport = 2}, "300", false, "", false, "<sip:300;transport=tls>"},
        BuildCase{{.accountId = 0, .transport = 2}, "300", true, "", false, "<sip:300;transport=tls>"}));

struct PrepareCase {
    CallSetup setup;
    const char *text;
    bool ok;
    // Compared only when the target is ok, so the -1 in the failing rows is just a filler.
    int engineAccount;
    const char *uri;
};

void PrintTo(const PrepareCase &c, std::ostream *os)
{
    *os << c.text << " running=" << c.setup.stackRunning << " active=" << c.setup.activeEngine
        << " local=" << c.setup.localEngine << " domain=" << c.setup.domain;
}

class PrepareCallTargetTest : public testing::TestWithParam<PrepareCase>
{
};

TEST_P(PrepareCallTargetTest, ChoosesTheAccount)
{
    const PrepareCase &c = GetParam();
    const Target target(c.setup);
    const PreparedTarget prepared = PrepareCallTarget(target.context, QString::fromUtf8(c.text));
    EXPECT_EQ(prepared.ok, c.ok);
    if (c.ok) {
        EXPECT_EQ(prepared.engineAccount, c.engineAccount);
        // Follows from the chosen number, so the rows need no column for it.
        EXPECT_EQ(prepared.viaLocal, c.engineAccount == c.setup.localEngine);
        EXPECT_EQ(prepared.uri, QByteArray(c.uri));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrepareCallTargetTest,
    testing::Values(
        PrepareCase{{}, "bob@192.168.1.20", true, 5, "<sip:bob@192.168.1.20>"},
        PrepareCase{{}, "bob@pbx", true, 2, "<sip:bob@pbx;transport=tcp>"},
        PrepareCase{{}, "bob@localhost:5070", true, 5, "<sip:bob@localhost:5070>"},
        PrepareCase{{}, "sip:bob@LocalHost", true, 5, "<sip:bob@LocalHost>"},
        PrepareCase{{}, "bob@sip.example.org", true, 2, "<sip:bob@sip.example.org;transport=tcp>"},
        PrepareCase{{}, "bob@192.168.1", true, 2, "<sip:bob@192.168.1;transport=tcp>"},
        PrepareCase{{}, "192.168.1.20:5062", true, 5, "<sip:192.168.1.20:5062>"},
        PrepareCase{{}, "200", true, 2, "<sip:200@pbx;transport=tcp>"},
        // what DialStringToUri hands on gets its transport here
        PrepareCase{{}, "<sip:200@pbx>", true, 2, "<sip:200@pbx;transport=tcp>"},
        PrepareCase{{}, R"("Bö" <sip:200@pbx>)", true, 2, R"("Bö" <sip:200@pbx;transport=tcp>)"},
        // a server reached by its address is the account's own
        PrepareCase{{.domain = "10.0.0.1"}, "bob@10.0.0.1", true, 2, "<sip:bob@10.0.0.1;transport=tcp>"},
        PrepareCase{{.domain = "10.0.0.1"}, "bob@10.0.0.1:5060", true, 5, "<sip:bob@10.0.0.1:5060>"},
        // only one account usable: it carries every call
        PrepareCase{{.localEngine = -1}, "bob@192.168.1.20", true, 2, "<sip:bob@192.168.1.20;transport=tcp>"},
        PrepareCase{{.activeEngine = -1}, "300", true, 5, "<sip:300>"},
        PrepareCase{{.activeEngine = -1, .localEngine = -1}, "300", false, -1, ""},
        PrepareCase{{.stackRunning = false}, "300", false, -1, ""}));

struct DialCase {
    CallSetup setup;
    const char *dialString;
    const char *uri;
    // Everything from the first inner comma on, that comma included: "1,2,3" leaves ",2,3".
    const char *tail;
};

void PrintTo(const DialCase &c, std::ostream *os)
{
    *os << c.dialString << " prefix=" << c.setup.dialingPrefix << " plan=" << c.setup.dialPlan;
}

class DialStringToUriTest : public testing::TestWithParam<DialCase>
{
};

TEST_P(DialStringToUriTest, MakesTheUriAndTail)
{
    const DialCase &c = GetParam();
    const Target target(c.setup);
    // Filled beforehand, so a row without a tail passes only if the function empties the string
    // itself.
    QString tail = QStringLiteral("left over");
    EXPECT_EQ(DialStringToUri(target.context, QString::fromUtf8(c.dialString), &tail),
              QString::fromUtf8(c.uri));
    EXPECT_EQ(tail, QString::fromUtf8(c.tail));
}

constexpr const char *kLocalPlan = "x.<0:1>";

// Cleaning comes first, then the prefix, then the plan. With prefix 9, "+1 (617) 555-1234" is
// cleaned to +16175551234 and the 9 replaces the plus: 916175551234. Short numbers such as "+12"
// and "1 2-3" get no prefix, nor does a name like "bob.smith". "011 44 20" becomes 0114420, then
// 90114420, and the plan turns the leading 9011 into a plus: +4420. A plan with nothing but blanks
// and brackets changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, DialStringToUriTest,
    testing::Values(
        DialCase{{}, "200", "<sip:200@pbx>", ""}, DialCase{{}, "1,234", "<sip:1@pbx>", ",234"},
        DialCase{{}, "1,2,3", "<sip:1@pbx>", ",2,3"},
        // a comma first or last stays, and the text is no longer a number
        DialCase{{.dialingPrefix = "9"}, ",1234", "<sip:,1234@pbx>", ""},
        DialCase{{.dialingPrefix = "9"}, "1234,", "<sip:1234,@pbx>", ""},
        DialCase{{.dialingPrefix = "9"}, "+1 (617) 555-1234", "<sip:916175551234@pbx>", ""},
        DialCase{{}, "+1 (617) 555-1234", "<sip:+16175551234@pbx>", ""},
        DialCase{{.dialingPrefix = "9"}, "+12", "<sip:+12@pbx>", ""},
        DialCase{{.dialingPrefix = "9"}, "1 2-3", "<sip:123@pbx>", ""},
        DialCase{{.dialingPrefix = "9"}, "+abc", "<sip:9abc@pbx>", ""},
        DialCase{{.dialingPrefix = "9"}, "bob.smith", "<sip:bob.smith@pbx>", ""},
        DialCase{{.dialingPrefix = "9"}, "555-1234,,1#", "<sip:95551234@pbx>", ",,1#"},
        // the dial plan sees the cleaned and prefixed number
        DialCase{{.dialPlan = "(1xxxxxxxxxx|<555:1617555>xxxx)"}, "555-1234", "<sip:16175551234@pbx>", ""},
        DialCase{{.dialingPrefix = "9", .dialPlan = "<9011:+>x."}, "011 44 20", "<sip:+4420@pbx>", ""},
        DialCase{{.dialPlan = "<bob:alice>"}, "bob", "<sip:alice@pbx>", ""},
        DialCase{{.dialPlan = " ( ) "}, "555", "<sip:555@pbx>", ""},
        // through the local account the text is taken as it is
        DialCase{{.dialingPrefix = "9", .dialPlan = kLocalPlan},
                 "5551230@192.168.1.20",
                 "<sip:5551230@192.168.1.20>",
                 ""},
        DialCase{{.dialingPrefix = "9", .dialPlan = kLocalPlan, .activeEngine = -1},
                 "555-1230",
                 "<sip:555-1230>",
                 ""},
        DialCase{{.dialPlan = kLocalPlan, .localEngine = -1},
                 "5551230@192.168.1.20",
                 "<sip:5551230@192.168.1.21>",
                 ""},
        // without a running engine the URI is still made for the active account
        DialCase{{.dialingPrefix = "9", .stackRunning = false}, "555-1234", "<sip:95551234@pbx>", ""},
        DialCase{{.accountId = 0}, "200", "<sip:200>", ""}));

TEST(DialStringToUri, TailIsOptional)
{
    // The braces matter: with CallSetup() this line would declare a function instead of an object.
    const Target target(CallSetup{});
    // Without a place for the tail, the URI is still cut at the comma.
    EXPECT_EQ(DialStringToUri(target.context, QStringLiteral("1,234")), QStringLiteral("<sip:1@pbx>"));
}

} // namespace
