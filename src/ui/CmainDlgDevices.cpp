// The main window's devices and integrations: the USB telephony headset and
// the update check.
#include "ui/CmainDlg.h"

#include "calls/CallManager.h"
#include "devices/HidHeadset.h"
#include "engine/EngineController.h"
#include "ui/Dialer.h"
#include "ui/HeadsetCommands.h"
#include "ui/UpdateChecker.h"

void CmainDlg::createDevices()
{
    headsetCommands_ = std::make_unique<HeadsetCommands>(settings_, *callManager_, *dialer_, *popups_);
    headset_ = new HidHeadset(*headsetCommands_, this);
    // Opened once the stack runs, looked for again after every device change,
    // its lamps switched off when the stack stops.
    connect(engine_, &EngineController::started, headset_, &HidHeadset::open);
    connect(engine_, &EngineController::devicesRefreshed, headset_, &HidHeadset::open);
    connect(engine_, &EngineController::stopping, headset_, [headset = headset_] { headset->close(true); });
    connect(callManager_, &CallManager::callActivityChanged, headset_, &HidHeadset::setState);
    connect(dialer_, &Dialer::microphoneMuteChanged, headset_, &HidHeadset::setMute);

    // A program started without windows asks no questions.
    if (hiddenMode_)
        return;
    updates_ = new UpdateChecker(settings_, *this, QStringLiteral(BRISAVOZ_WEBSITE), QStringLiteral(BRISAVOZ_VERSION), this);
    connect(engine_, &EngineController::starting, updates_, &UpdateChecker::checkAtStart);
}
