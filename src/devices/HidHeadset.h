#pragma once

#include "devices/TelephonyHeadset.h"

#include <QObject>
#include <QString>
#include <QTimer>

struct hid_device_;

// The USB telephony headset in use: finds and opens it through hidapi
// (hidraw), reads its report descriptor from sysfs, polls its buttons every
// 200 ms without waiting and writes its lamp reports. Lives on the UI thread;
// every call comes from there.
class HidHeadset : public QObject {
    Q_OBJECT
public:
    explicit HidHeadset(HeadsetActions &actions, QObject *parent = nullptr);
    ~HidHeadset() override;

    // Finds a telephony device and opens it; nothing when one is open already.
    void open();
    // With resetLamps the lamps go off first (the phone stops); without, the
    // device is just let go (it went away).
    void close(bool resetLamps);
    bool isOpen() const { return device_ != nullptr; }

    // The phone's state for the lamps, kept while no device is open.
    void setState(bool offHook, bool ring) { headset_.setState(offHook, ring); }
    void setMute(bool mute) { headset_.setMute(mute); }

    // Where the report descriptor of a hidraw node is read.
    static QString descriptorPath(const QString &devicePath);

private:
    void poll();

    TelephonyHeadset headset_;
    hid_device_ *device_ = nullptr;
    bool usesReportIds_ = false;
    int inputLength_ = 0;
    QTimer pollTimer_;  // timer 1315
};
