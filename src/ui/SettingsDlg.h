#pragma once

#include "engine/CodecCatalogue.h"
#include "engine/DeviceSelection.h"
#include "ui/SettingsConversions.h"

#include <QDialog>

struct AppSettings;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSlider;

// The program-wide settings. It only moves values between its controls and
// the settings record: Save hides it and asks for the engine restart, which
// calls apply() once the engine is stopped; Cancel and closing destroy it
// without storing anything.
class SettingsDlg : public QDialog {
    Q_OBJECT
public:
    // What the running engine offers; without one, the codecs follow the
    // settings and only "Default" devices are listed.
    struct Sources {
        std::vector<AudioDevice> devices;
        std::vector<SettingsConversions::StackCodec> codecs;
        CodecCatalogue catalogue;
    };

    SettingsDlg(AppSettings &settings, const Sources &sources, QWidget *parent = nullptr);

    // Stores the controls' values in the settings record and saves the file.
    void apply();

signals:
    // The volume slider was let go: play this file (empty: the built-in
    // ringtone) once on the ring device; `volumeRing` holds the slider's
    // level while the signal is delivered.
    void previewRequested(const QString &file);
    void stopSoundRequested();
    // The dialog is hidden: stop the engine, apply(), start it again.
    void saveRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildLeftColumn();
    QWidget *buildRightColumn();
    QWidget *buildCodecLists();
    void load(const Sources &sources);
    void fillDevices(QComboBox *box, const std::vector<AudioDevice> &devices,
                     SettingsConversions::DeviceDirection direction, const QString &setting);
    void fillChoices(QComboBox *box, std::span<const SettingsConversions::Choice> choices, int selected);
    QAbstractButton *clearButton(QLineEdit *box);
    void moveCodec(QListWidget *from, QListWidget *to);
    void moveEnabledCodec(int step);
    void chooseRingtone();
    void chooseRecordingFolder();
    void previewRingtone();
    void save();
    void cancel();

    AppSettings &settings_;
    CodecCatalogue catalogue_;

    QCheckBox *singleMode_ = nullptr;
    QLineEdit *ringtone_ = nullptr;
    QSlider *ringVolume_ = nullptr;
    QComboBox *ringDevice_ = nullptr;
    QComboBox *speaker_ = nullptr;
    QComboBox *microphone_ = nullptr;
    QCheckBox *micAmplification_ = nullptr;
    QCheckBox *swLevelAdjustment_ = nullptr;
    QListWidget *availableCodecs_ = nullptr;
    QListWidget *enabledCodecs_ = nullptr;
    QCheckBox *vad_ = nullptr;
    QCheckBox *ec_ = nullptr;
    QCheckBox *forceCodec_ = nullptr;
    QLineEdit *sourcePort_ = nullptr;
    QCheckBox *rport_ = nullptr;
    QLineEdit *rtpPortMin_ = nullptr;
    QLineEdit *rtpPortMax_ = nullptr;
    QLineEdit *nameServer_ = nullptr;
    QCheckBox *dnsSrv_ = nullptr;
    QCheckBox *enableStun_ = nullptr;
    QLineEdit *stun_ = nullptr;
    QCheckBox *autoRecording_ = nullptr;
    QLineEdit *recordingPath_ = nullptr;
    QRadioButton *mp3_ = nullptr;
    QRadioButton *wav_ = nullptr;
    QComboBox *dtmfMethod_ = nullptr;
    QComboBox *autoAnswer_ = nullptr;
    QLineEdit *autoAnswerDelay_ = nullptr;
    QComboBox *denyIncoming_ = nullptr;
    QLineEdit *usersDirectory_ = nullptr;
    QComboBox *defaultAction_ = nullptr;
    QCheckBox *enableMediaButtons_ = nullptr;
    QCheckBox *localDtmf_ = nullptr;
    QCheckBox *enableLog_ = nullptr;
    QCheckBox *bringToFront_ = nullptr;
    QCheckBox *enableLocalAccount_ = nullptr;
    QCheckBox *randomAnswerBox_ = nullptr;
    QCheckBox *callWaiting_ = nullptr;
    QComboBox *updatesInterval_ = nullptr;
};
