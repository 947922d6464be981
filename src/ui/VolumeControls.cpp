/*
 * Joins two volume sliders and their mute buttons to the calls' audio levels. A slider move goes
 * through sliderMoved(), which applies and stores the volume; the step slots take the same path,
 * and the mute toggles reapply both levels with the new flags. Separately, a timer polls the
 * signal levels and draws them on the sliders while the widget is visible and the calls deliver
 * levels.
 */
#include "ui/VolumeControls.h"

#include "app/LanguagePack.h"
#include "calls/CallOperations.h"
#include "settings/AppSettings.h"
#include "ui/CLevelsSliderCtrl.h"
#include "ui/IconCache.h"

#include <QGridLayout>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

constexpr int kLevelMeterMs = 100;
constexpr int kVolumeStep = 5;
constexpr int kIconSize = 24;
// The level bars run a little beyond the measured signal so that normal
// speech fills most of the channel.
constexpr double kMicrophoneLevelScale = 0.95;
// Both scales are divisors: a microphone level of 0.57 is drawn as 0.6, and so is a speaker level
// of 0.69.
constexpr double kSpeakerLevelScale = 1.15;

enum Icon : int {
    SpeakerIcon = 169,
    SpeakerMutedIcon = 172,
    MicrophoneIcon = 168,
    MicrophoneMutedIcon = 171,
};

}  // namespace

VolumeControls::VolumeControls(AppSettings &settings, CallOperations &calls, QWidget *parent)
    : QWidget(parent), settings_(settings), calls_(calls)
{
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setColumnStretch(1, 1);
    // The button and slider come in as references to the member pointers, so each call fills in
    // its row's members.
    auto addRow = [this, layout](int row, QToolButton *&mute, CLevelsSliderCtrl *&slider, const QString &name,
                                 const QString &muteText, const QString &sliderText, int volume) {
        mute = new QToolButton(this);
        mute->setObjectName(name + QStringLiteral("Mute"));
        mute->setCheckable(true);
        mute->setAutoRaise(true);
        mute->setIconSize(QSize(kIconSize, kIconSize));
        mute->setToolTip(Translate(muteText));
        slider = new CLevelsSliderCtrl(this);
        slider->setObjectName(name + QStringLiteral("Slider"));
        slider->setToolTip(Translate(sliderText));
        // Set before the signal is connected, so loading the stored volume doesn't count as a move
        // by the user.
        slider->setValue(volume);
        connect(slider, &QSlider::valueChanged, this, [this, slider](int value) { sliderMoved(slider, value); });
        layout->addWidget(mute, row, 0);
        layout->addWidget(slider, row, 1);
    };
    addRow(0, muteSpeaker_, speakerSlider_, QStringLiteral("speaker"), QStringLiteral("Mute Speaker"),
           QStringLiteral("Speaker Level"), settings_.volumeOutput);
    addRow(1, muteMicrophone_, microphoneSlider_, QStringLiteral("microphone"), QStringLiteral("Mute Microphone"),
           QStringLiteral("Microphone Level"), settings_.volumeInput);
    // Uses clicked, which setChecked() doesn't emit; showMuteIcons() can therefore set the buttons
    // without toggling again.
    connect(muteSpeaker_, &QAbstractButton::clicked, this, &VolumeControls::toggleSpeakerMute);
    connect(muteMicrophone_, &QAbstractButton::clicked, this, &VolumeControls::toggleMicrophoneMute);
    showMuteIcons();

    levelMeter_.setInterval(kLevelMeterMs);
    connect(&levelMeter_, &QTimer::timeout, this, &VolumeControls::showLevels);
}

void VolumeControls::sliderMoved(CLevelsSliderCtrl *slider, int value)
{
    // Without a running engine the slider still moves, but the value is neither applied nor
    // stored.
    if (!calls_.isEngineRunning())
        return;
    const bool speaker = slider == speakerSlider_;
    // The first move of a muted slider only unmutes.
    if (speaker ? speakerMuted_ : microphoneMuted_) {
        // The toggle applies the slider's new position through refreshLevels(); the setting is
        // stored only from the next move on.
        speaker ? toggleSpeakerMute() : toggleMicrophoneMute();
        return;
    }
    if (speaker) {
        calls_.applySpeakerLevel(value, false);
        settings_.volumeOutput = value;
    } else {
        calls_.applyMicrophoneLevel(value, false);
        settings_.volumeInput = value;
    }
    emit settingsChanged();
}

void VolumeControls::stepSlider(CLevelsSliderCtrl *slider, int step)
{
    const int value = qBound(slider->minimum(), slider->value() + step, slider->maximum());
    {
        // The slider's own signal is held back and sliderMoved() called directly. That way a step
        // at the end of the range, where the value stays the same and no signal would come, still
        // unmutes, and a step elsewhere isn't handled twice.
        const QSignalBlocker blocker(slider);
        slider->setValue(value);
    }
    sliderMoved(slider, value);
}

void VolumeControls::microphoneUp()
{
    stepSlider(microphoneSlider_, kVolumeStep);
}

void VolumeControls::microphoneDown()
{
    stepSlider(microphoneSlider_, -kVolumeStep);
}

void VolumeControls::speakerUp()
{
    stepSlider(speakerSlider_, kVolumeStep);
}

void VolumeControls::speakerDown()
{
    stepSlider(speakerSlider_, -kVolumeStep);
}

void VolumeControls::toggleSpeakerMute()
{
    // The flag changes first, because both calls below read it.
    speakerMuted_ = !speakerMuted_;
    refreshLevels();
    showMuteIcons();
}

void VolumeControls::toggleMicrophoneMute()
{
    microphoneMuted_ = !microphoneMuted_;
    refreshLevels();
    showMuteIcons();
    emit microphoneMuteChanged(microphoneMuted_);
}

void VolumeControls::refreshLevels()
{
    // The slider keeps its position while muted, so unmuting returns to the same volume.
    calls_.applySpeakerLevel(speakerSlider_->value(), speakerMuted_);
    calls_.applyMicrophoneLevel(microphoneSlider_->value(), microphoneMuted_);
}

void VolumeControls::showMuteIcons()
{
    muteSpeaker_->setChecked(speakerMuted_);
    muteSpeaker_->setIcon(IconResources::icon(speakerMuted_ ? SpeakerMutedIcon : SpeakerIcon));
    muteMicrophone_->setChecked(microphoneMuted_);
    muteMicrophone_->setIcon(IconResources::icon(microphoneMuted_ ? MicrophoneMutedIcon : MicrophoneIcon));
}

// The meter reads the calls' levels only while it can be seen.
void VolumeControls::startLevelMeter()
{
    // Remembered even while hidden, so that showEvent() can start the timer later.
    levelMeterWanted_ = true;
    if (isVisible())
        levelMeter_.start();
    // Draws at once instead of after the first interval. It comes after the start so that it can
    // stop the timer again when there are no levels.
    showLevels();
}

void VolumeControls::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (levelMeterWanted_ && !levelMeter_.isActive()) {
        levelMeter_.start();
        showLevels();
    }
}

void VolumeControls::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Only the timer stops; the wish stays set, and the next showEvent() resumes the meter.
    levelMeter_.stop();
}

void VolumeControls::showLevels()
{
    const std::optional<CallOperations::SignalLevels> levels = calls_.signalLevels();
    if (!levels) {
        // No levels ends the metering until startLevelMeter() is called again; the code below then
        // clears both bars.
        levelMeterWanted_ = false;
        levelMeter_.stop();
    }
    for (CLevelsSliderCtrl *slider : {speakerSlider_, microphoneSlider_})
        slider->setLevelsActive(levels.has_value());
    microphoneSlider_->setLevel(levels ? levels->microphone / kMicrophoneLevelScale : 0);
    speakerSlider_->setLevel(levels ? levels->speaker / kSpeakerLevelScale : 0);
}
