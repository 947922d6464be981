#pragma once

#include "app/AppPaths.h"
#include "settings/Account.h"
#include "settings/IniFile.h"
#include "settings/PasswordProtection.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The one settings record: a field per key of the "Settings" section, the
// active and the local account, and values derived at load that are never
// saved. Defaults of absent keys are the member initialisers below.
struct AppSettings {
    int accountId = 0;
    bool singleMode = true;
    QString ringingSound;
    int volumeRing = 100;
    QString audioRingDevice;
    QString audioOutputDevice;
    QString audioInputDevice;
    bool micAmplification = false;
    bool swLevelAdjustment = false;
    QString audioCodecs = QStringLiteral("PCMA/8000/1 PCMU/8000/1");
    bool VAD = false;
    bool EC = true;
    bool forceCodec = false;
    bool rport = true;
    int sourcePort = 0;
    int rtpPortMin = 0;
    int rtpPortMax = 0;
    QString dnsSrvNs;
    bool dnsSrv = false;
    QString STUN;
    bool enableSTUN = false;
    QString recordingPath;  // default depends on installed or portable mode
    QString recordingFormat;
    bool autoRecording = false;
    int DTMFMethod = 0;
    QString autoAnswer = QStringLiteral("button");
    int autoAnswerDelay = 0;
    QString denyIncoming = QStringLiteral("button");
    QString usersDirectory;
    // Accept any certificate of an https users directory (self-signed servers).
    bool usersDirectoryInsecure = false;
    QString defaultAction;
    bool enableMediaButtons = false;
    bool localDTMF = true;
    bool enableLog = false;
    bool bringToFrontOnIncoming = true;
    bool enableLocalAccount = false;
    bool randomAnswerBox = false;
    bool callWaiting = true;
    QString updatesInterval;
    int checkUpdatesTime = 0;
    bool noResize = false;
    QString userAgent;
    int autoHangUpTime = 0;
    int maxConcurrentCalls = 0;
    bool noIgnoreCall = false;
    QString cmdOutgoingCall;
    QString cmdIncomingCall;
    QString cmdCallRing;
    QString cmdCallAnswer;
    QString cmdCallBusy;
    QString cmdCallStart;
    QString cmdCallEnd;
    bool silent = false;
    QString portKnockerHost;
    QString portKnockerPorts;
    int mainX = 0, mainY = 0, mainW = 0, mainH = 0;
    int messagesX = 0, messagesY = 0, messagesW = 0, messagesH = 0;
    int ringinX = 0, ringinY = 0;
    int callsWidth0 = 0, callsWidth1 = 0, callsWidth2 = 0, callsWidth3 = 0, callsWidth4 = 0;
    int contactsWidth0 = 0, contactsWidth1 = 0, contactsWidth2 = 0;
    int volumeOutput = 100;
    int volumeInput = 100;
    int activeTab = 0;
    bool AA = false;
    bool AC = false;
    bool DND = false;
    bool alwaysOnTop = false;
    QString lastCallNumber;
    bool lastCallHasVideo = false;

    // The key that protects stored passwords; read from "passwordKey" when
    // present, never written.
    QString passwordKey = PasswordProtection::defaultKeyString;

    Account account;       // copy of section accountId
    Account localAccount;  // copy of section 0

    // Derived at load, never saved.
    AppPaths paths;
    QDateTime startTime;
    bool settingsFileExisted = false;  // false on the very first run
    bool startedHidden = false;

    // Fills the record from the settings file at paths.settingsFile and
    // resolves the active account. Runs once, before any window exists.
    void load(const AppPaths &appPaths);
    // Writes the keys of "Settings" whose values changed since they were read
    // or last saved (absent keys count as changed), in table order, onto the
    // file as it is now; never the account sections.
    void save();
    // For bursts of changes: the main window installs a hook that (re)arms its
    // one-shot save timer. Without a hook the settings are saved at once.
    void saveLater();
    std::function<void()> deferredSaveHook;

    IniFile &file() { return *file_; }
    const PasswordProtection &passwordProtection() const { return *protection_; }

private:
    void resolveActiveAccount();

    std::shared_ptr<IniFile> file_ = std::make_shared<IniFile>(QString());
    // Per key of "Settings", in table order: the text the file held for it
    // when read or last saved; none when absent.
    std::vector<std::optional<QString>> savedValues_;
    std::shared_ptr<PasswordProtection> protection_;
};
