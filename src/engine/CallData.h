#pragma once

#include <QString>

#include <mutex>

// The program's own record of one call, kept beside the engine's call from its
// first state until its disconnected event has been handled. Every field is
// read and written with `lock` held, from whichever thread.
struct CallData {
    explicit CallData(int id = -1) : callId(id) {}

    mutable std::mutex lock;
    int callId;                  // -1 until the engine has assigned the call its id
    int recorderId = -1;         // -1: not recording
    int hangupTimer = -1;        // the call id while the maximum-duration timer runs
    bool mediaSecure = false;    // every media stream runs over SRTP
    QString displayName;
    QString diversion;           // incoming: the Diversion header
    QString identity;            // incoming: P-Asserted-Identity or Remote-Party-Id
    QString pendingDtmf;         // digits to send once connected, groups split by ","
    bool inConference = false;
    bool autoAnswered = false;
    int connectedSeconds = -1;   // duration frozen while the media is stopped; -1 while it runs
};
