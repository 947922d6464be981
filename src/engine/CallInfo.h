#pragma once

#include <QString>

// A snapshot of one call as the engine saw it when its state changed.
enum class CallRole { Caller, Callee };
enum class CallState { Null, Calling, Incoming, Early, Connecting, Confirmed, Disconnected };
enum class MediaStatus { None, Active, LocalHold, RemoteHold, Error };

struct CallInfo {
    int id = -1;
    CallRole role = CallRole::Caller;
    int accountId = -1;
    QString remoteInfo;      // the remote party's address, display name included
    QString localInfo;       // our own address in the call
    QString callIdHeader;    // SIP Call-ID
    CallState state = CallState::Null;
    int lastStatus = 0;
    QString lastStatusText;
    bool earlyMedia = false;  // the far end's media flows before the answer
    MediaStatus mediaStatus = MediaStatus::None;
    qint64 connectDurationMs = 0;
};
