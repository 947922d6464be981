#pragma once

#include "conversation/ConversationRules.h"

#include "ui/CallButtons.h"
#include "ui/DialedNumbers.h"

#include <QWidget>

#include <vector>

struct AppSettings;
class CallOperations;
class CButtonDialer;
class CIconButton;
class DialerLogo;
class QAbstractButton;
class QComboBox;
class QHBoxLayout;
class QPushButton;
class VolumeControls;

// The page of the Phone tab: number box with the dialled-number history,
// keypad, call buttons, volume sliders with live levels, mute buttons,
// status toggles, voicemail button and logo. Digits typed during a call go
// out as DTMF. What other windows own is asked for through the signals.
class Dialer : public QWidget {
    Q_OBJECT
public:
    // What the conversation window tells of the selected tab's call.
    // What the selected conversation's call allows, as the conversation window tells.
    using CallControls = ConversationRules::CallControls;

    Dialer(AppSettings &settings, CallOperations &calls, QWidget *parent = nullptr);

    QString numberBoxText() const;
    bool isMicrophoneMuted() const;
    bool isSpeakerMuted() const;
    // Call is shown and enabled (media keys press it only then).
    bool callButtonAvailable() const;

public slots:
    // Replaces the box text unless the box already begins with it.
    void setNumberBoxText(const QString &text);
    void clearNumberBox();
    void updateCallButtons();
    // Digits for the selected tab's call, as if typed ("/dtmf:"); a trailing
    // "?" holds them in the box until Send.
    void enterDigits(const QString &digits);
    void rebuildStatusToggles();
    void setMessageWaiting(bool waiting);
    void setCallControls(const Dialer::CallControls &controls);
    void call();
    void toggleMicrophoneMute();
    void toggleSpeakerMute();
    void microphoneUp();
    void microphoneDown();
    void speakerUp();
    void speakerDown();
    // Applies both slider levels again, e.g. after in-band tones silenced the microphone.
    void refreshLevels();
    void startLevelMeter();

signals:
    void visitWebsiteRequested();
    void mainMenuRequested(const QPoint &globalPosition);
    // Esc that the page did not use: the main window hides.
    void hideWindowRequested();
    void transferRequested();
    void conferenceMenuRequested();
    // The settings record holds the new value; the receiver saves it and
    // refreshes status and presence.
    void autoAnswerToggled();
    void autoConferenceToggled();
    void doNotDisturbToggled();
    // A volume changed: the settings want a deferred save.
    void settingsChanged();
    void microphoneMuteChanged(bool muted);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildLayout();
    int logoBottomMargin() const;
    void placeLogo();
    QPushButton *makeButton(const QString &name, const QString &caption, int fontPixels);
    CButtonDialer *makeKey(const QString &caption, const QString &tooltip = {});
    void loadHistory();
    void showHistory();

    bool handleKey(QWidget *target, int key, const QString &text, Qt::KeyboardModifiers modifiers);
    bool handleEscape();
    void runDefaultCommand();
    void pressKeypad(const QString &caption);
    void keypadClicked(const QString &caption);
    void dtmfEntry(QString digits);
    void appendToNumberBox(const QString &text);
    void backspace();
    void send();
    void endCall();
    void toggleHold();
    void redial();
    void callVoicemail();
    bool numberBoxFocused() const;
    void applyCallButtons();

    void statusToggleClicked(int id, bool checked);
    QAbstractButton *statusToggle(int id) const;

    AppSettings &settings_;
    CallOperations &calls_;
    DialedNumbers history_;
    CallButtons buttons_;

    QComboBox *numberBox_ = nullptr;
    QPushButton *send_ = nullptr;
    std::vector<CButtonDialer *> keys_;
    CButtonDialer *redial_ = nullptr;
    CButtonDialer *backspace_ = nullptr;
    QPushButton *call_ = nullptr;
    QPushButton *endCall_ = nullptr;
    QPushButton *hold_ = nullptr;
    QPushButton *transfer_ = nullptr;
    VolumeControls *volume_ = nullptr;
    QHBoxLayout *toggleRow_ = nullptr;
    std::vector<QAbstractButton *> toggles_;
    CIconButton *voicemail_ = nullptr;
    DialerLogo *logo_ = nullptr;
    CallControls callControls_;
};
