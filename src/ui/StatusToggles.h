#pragma once

#include <QString>

#include <vector>

struct AppSettings;

// The small toggle buttons at the bottom of the dialer, in their order from
// right to left, as far as the settings call for them.
namespace StatusToggles {

enum Id : int {
    Recording = 1005,
    Conference = 1011,
    AutoAnswer = 1001,
    AutoConference = 1010,
    DoNotDisturb = 1002,
};

struct Toggle {
    Id id;
    QString caption;  // English; translated when shown
    QString tooltip;
    bool checkable;   // CONF is a plain button
    bool checked;
    bool enabled;     // REC and CONF wait for the conversation window
};

std::vector<Toggle> forSettings(const AppSettings &settings);

}  // namespace StatusToggles
