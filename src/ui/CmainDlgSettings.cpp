// The settings dialog of the main window, and the engine restart its Save
// asks for.
#include "ui/CmainDlg.h"

#include "app/CrashHandler.h"
#include "calls/CallManager.h"
#include "calls/SoundTable.h"
#include "conversation/MessagesDlg.h"
#include "engine/EngineController.h"
#include "settings/AppSettings.h"
#include "ui/Dialer.h"
#include "ui/SettingsDlg.h"

SettingsDlg *CmainDlg::settingsDialog() const
{
    return settingsDlg_;
}

// One dialog at most; asked for again, the open one comes to the front as it is.
// In hidden mode it stays closed.
void CmainDlg::openSettingsDialog()
{
    if (hiddenMode_)
        return;
    if (settingsDlg_) {
        settingsDlg_->show();
        settingsDlg_->raise();
        settingsDlg_->activateWindow();
        return;
    }
    SettingsDlg::Sources sources;
    sources.catalogue = engine_->codecCatalogue();
    if (engine_->isStarted()) {
        SipEngine &sip = engine_->engine();
        sources.devices = sip.audioDevices();
        const QStringList enabled = sip.enabledCodecIds();
        for (const QString &id : sip.codecIds())
            sources.codecs.push_back({id, enabled.contains(id)});
    }
    settingsDlg_ = new SettingsDlg(settings_, sources, this);
    connect(settingsDlg_, &SettingsDlg::previewRequested, this, [this](const QString &file) {
        const QString builtIn =
            SoundTable::choose(RingtoneSound, {}, SoundTable::folder(settings_.paths, QStringLiteral(BRISAVOZ_INSTALL_SOUNDSDIR)), 0)
                .file;
        callManager_->playSound(CustomSound, file.isEmpty() ? builtIn : file);
    });
    connect(settingsDlg_, &SettingsDlg::stopSoundRequested, callManager_, &CallManager::stopSound);
    connect(settingsDlg_, &SettingsDlg::saveRequested, this, &CmainDlg::restartWithNewSettings);
    settingsDlg_->show();
}

// No call survives: the stack stops, the dialog's values are stored and
// saved, and the stack starts again from them. Stopping and starting take a
// fraction of a second, also when the server does not answer; the values are
// applied from the event loop once the stack is down.
void CmainDlg::restartWithNewSettings()
{
    CrashHandler::setEngineRunning(false);
    engine_->stop();
    QMetaObject::invokeMethod(this, [this] {
        if (!settingsDlg_)
            return;
        settingsDlg_->apply();
        if (settings_.singleMode) {
            messages_->hide();
            bringToFront();
            restoreFromTray();
        }
        dialer_->rebuildStatusToggles();
        if (engine_->start()) {
            CrashHandler::setEngineRunning(true);
            engine_->registerActiveAccount();
        }
        settingsDlg_->close();
    }, Qt::QueuedConnection);
}
