/*
 * Gives the local account its starting label and username, nothing more.
 */
#include "settings/Account.h"

Account Account::localDefaults()
{
    Account account;
    account.label = QStringLiteral("Local");
    account.username = QStringLiteral("user");
    return account;
}
