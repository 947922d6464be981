// SIP addresses and dial strings as a caller, a remote command or the user
// gives them: parsing, and turning a dial string into the URI that is called
// through the account's prefix and dial plan.

#include "FuzzInput.h"
#include "calls/CallTarget.h"
#include "calls/SipAddress.h"
#include "settings/Account.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto [text, dialPlan] = fuzzTextPair(data, size);
    const SipAddress address = ParseSipAddress(text);
    HostWithoutPort(address.host);
    IsPhoneNumber(text);
    IsIPv4Address(address.host);

    Account account;
    account.domain = QStringLiteral("pbx.example.com");
    account.dialingPrefix = QStringLiteral("0");
    account.dialPlan = dialPlan;
    for (const bool local : {false, true}) {
        CallTargetContext context{account, 1, 1, true, 0, local ? 1 : -1};
        QString tail;
        DialStringToUri(context, text, &tail);
        PrepareCallTarget(context, text);
    }
    return 0;
}
