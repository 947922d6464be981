#pragma once

#include <QTimer>
#include <QWidget>

struct AppSettings;
class CallOperations;
class CLevelsSliderCtrl;
class QToolButton;

// The dialer's speaker and microphone rows: a mute button and a volume slider
// each, the sliders also showing the live signal levels of the calls.
class VolumeControls : public QWidget {
    Q_OBJECT
public:
    VolumeControls(AppSettings &settings, CallOperations &calls, QWidget *parent = nullptr);

    bool isMicrophoneMuted() const { return microphoneMuted_; }
    bool isSpeakerMuted() const { return speakerMuted_; }

public slots:
    void toggleMicrophoneMute();
    void toggleSpeakerMute();
    void microphoneUp();
    void microphoneDown();
    void speakerUp();
    void speakerDown();
    void refreshLevels();
    void startLevelMeter();

signals:
    // A volume changed: the settings want a deferred save.
    void settingsChanged();
    void microphoneMuteChanged(bool muted);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void sliderMoved(CLevelsSliderCtrl *slider, int value);
    void stepSlider(CLevelsSliderCtrl *slider, int step);
    void showMuteIcons();
    void showLevels();

    AppSettings &settings_;
    CallOperations &calls_;
    QToolButton *muteSpeaker_ = nullptr;
    QToolButton *muteMicrophone_ = nullptr;
    CLevelsSliderCtrl *speakerSlider_ = nullptr;
    CLevelsSliderCtrl *microphoneSlider_ = nullptr;
    bool speakerMuted_ = false;
    bool microphoneMuted_ = false;
    QTimer levelMeter_;              // timer 1316
    bool levelMeterWanted_ = false;  // calls have media: the meter runs whenever shown
};
