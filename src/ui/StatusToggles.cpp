/*
 * Turns the settings into the list of buttons to show. The order of the checks is the order of the
 * list, and a button whose condition fails is left out, not disabled.
 */
#include "ui/StatusToggles.h"

#include "settings/AppSettings.h"

std::vector<StatusToggles::Toggle> StatusToggles::forSettings(const AppSettings &settings)
{
    const QString button = QStringLiteral("button");
    std::vector<Toggle> toggles;
    if (!settings.recordingPath.isEmpty())
        toggles.push_back({Recording, QStringLiteral("REC"), QStringLiteral("Call Recording"), true, false, false});
    if (!settings.singleMode)
        toggles.push_back({Conference, QStringLiteral("CONF"), QStringLiteral("Conference"), false, false, false});
    // The button exists only while the setting hands the choice to it; AA then gives its checked
    // state.
    if (settings.autoAnswer == button)
        toggles.push_back({AutoAnswer, QStringLiteral("AA"), QStringLiteral("Auto Answer"), true, settings.AA, true});
    if (!settings.singleMode)
        toggles.push_back(
            {AutoConference, QStringLiteral("AC"), QStringLiteral("Auto Conference"), true, settings.AC, true});
    if (settings.denyIncoming == button)
        toggles.push_back(
            {DoNotDisturb, QStringLiteral("DND"), QStringLiteral("Do Not Disturb"), true, settings.DND, true});
    return toggles;
}
