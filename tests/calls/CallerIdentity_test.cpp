/*
 * Checks how the name and number shown for a caller are chosen from an asserted identity, the
 * remote party's address and the user's contacts. Each table row feeds the two header texts to
 * IdentifyCaller with a stub lookup that knows one address, then compares name, number and
 * showsNumber(). An empty identity falls back to the remote info, and a missing or "unknown"
 * display name falls back to the number.
 */
#include "calls/CallerIdentity.h"

#include "contacts/ContactLookup.h"
#include "settings/AppSettings.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

// The user keeps 200 on the "pbx" account as "Bob Office".
class OneContact : public ContactLookup
{
public:
    // Matches the whole string, so the lookup has to be asked with the bare bracketed address:
    // "Robert" <sip:200@pbx> finds Bob Office only once its display name is cut off.
    QString contactName(const QString &sipUri) const override
    {
        return sipUri == QLatin1StringView("<sip:200@pbx>") ? QStringLiteral("Bob Office") : QString();
    }
};

struct IdentityCase {
    const char *identity;
    const char *remoteInfo;
    const char *name;
    const char *number;
    // False where the name is already the number, as in the rows that expect 400 for both.
    bool showsNumber;
};

void PrintTo(const IdentityCase &c, std::ostream *os)
{
    *os << "identity=" << c.identity << " remote=" << c.remoteInfo;
}

class IdentifyCallerTest : public testing::TestWithParam<IdentityCase>
{
};

TEST_P(IdentifyCallerTest, NamesTheCaller)
{
    const IdentityCase &c = GetParam();
    AppSettings settings;
    settings.accountId = 1;
    settings.account.domain = QStringLiteral("pbx");
    const CallerIdentity caller = IdentifyCaller(QString::fromUtf8(c.identity),
                                                 QString::fromUtf8(c.remoteInfo), settings, OneContact());
    EXPECT_EQ(caller.name, QString::fromUtf8(c.name));
    EXPECT_EQ(caller.number, QString::fromUtf8(c.number));
    EXPECT_EQ(caller.showsNumber(), c.showsNumber);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IdentifyCallerTest,
    testing::Values(
        // The asserted identity is believed over what the caller put in From.
        IdentityCase{R"("Alice" <sip:100@pbx>)", R"("Mallory" <sip:999@pbx>)", "Alice", "100", true},
        IdentityCase{"", R"("Carol" <sip:300@pbx;transport=tcp>)", "Carol", "300", true},
        // The user's own name for a contact wins over the display name.
        IdentityCase{"", R"("Robert" <sip:200@pbx>)", "Bob Office", "200", true},
        IdentityCase{"<sip:200@pbx>", R"("Mallory" <sip:999@pbx>)", "Bob Office", "200", true},
        IdentityCase{"", "<sip:400@pbx>", "400", "400", false},
        IdentityCase{"", R"("unknown" <sip:400@pbx>)", "400", "400", false},
        IdentityCase{"", "sip:10.0.0.5", "10.0.0.5", "10.0.0.5", false}));

} // namespace
