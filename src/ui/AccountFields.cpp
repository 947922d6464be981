/*
 * Translates between the strings an account stores and the list positions and typed text of its
 * dialog, and decides which rules apply to an account index. The two tables list the stored
 * strings in the order of the drop-down entries, so one position serves both directions. No state
 * is kept.
 */
#include "ui/AccountFields.h"

#include "app/LanguagePack.h"
#include "settings/Account.h"
#include "settings/KeyTable.h"

#include <array>

namespace {

const std::array<const char *, 4> kTransports{"", "udp", "tcp", "tls"};
const std::array<const char *, 3> kMediaEncryptions{"", "optional", "mandatory"};

// The search starts at 1 because 0 is also the answer for no match: an empty, unknown or
// differently cased value such as "UDP" selects the first entry.
template <size_t N>
int indexOf(const std::array<const char *, N> &values, const QString &value)
{
    for (size_t i = 1; i < N; ++i)
        if (value == QLatin1String(values[i]))
            return int(i);
    return 0;
}

template <size_t N>
QString valueAt(const std::array<const char *, N> &values, int index)
{
    // An index of -1 or one past the table gives an empty string, the same as entry 0.
    return index > 0 && index < int(N) ? QString::fromLatin1(values[size_t(index)]) : QString();
}

}  // namespace

int AccountFields::transportIndex(const QString &transport)
{
    return indexOf(kTransports, transport);
}

QString AccountFields::transportValue(int index)
{
    return valueAt(kTransports, index);
}

int AccountFields::mediaEncryptionIndex(const QString &srtp)
{
    return indexOf(kMediaEncryptions, srtp);
}

QString AccountFields::mediaEncryptionValue(int index)
{
    return valueAt(kMediaEncryptions, index);
}

int AccountFields::registerRefreshFromText(const QString &text)
{
    const int seconds = KeyTable::parseInt(text);
    // A parsed 0 becomes 300 here, while keepAliveFromText() keeps a 0.
    return seconds < 1 ? 300 : seconds;
}

int AccountFields::keepAliveFromText(const QString &text)
{
    const int seconds = KeyTable::parseInt(text);
    return seconds < 0 ? 15 : seconds;
}

bool AccountFields::isSipAccount(int index)
{
    return index != 0;
}

bool AccountFields::canRemove(int index, const Account &account)
{
    return index >= 2 || (index == 1 && !account.username.isEmpty());
}

bool AccountFields::hasRequiredFields(int index, const Account &account)
{
    return !isSipAccount(index) || (!account.username.isEmpty() && !account.domain.isEmpty());
}

QString AccountFields::requiredFieldsMessage()
{
    return Translate(QStringLiteral("Please fill out all required fields.")) + QLatin1Char(' ')
           + Translate(QStringLiteral("Ask your SIP provider how to configure the account correctly."));
}
