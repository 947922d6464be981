#pragma once

#include "engine/CallData.h"
#include "engine/CallInfo.h"

#include <QString>

#include <memory>

struct IncomingInvite;

// One event for the main window. Whatever it carries belongs to the event:
// the call record stays alive until the last event that names it is handled.
struct EngineEvent {
    int message = 0;   // a WindowMessage
    int wParam = 0;
    int lParam = 0;
    std::shared_ptr<const CallInfo> callInfo;
    std::shared_ptr<CallData> callData;
    QString text;
    std::shared_ptr<const IncomingInvite> invite = nullptr;  // UM_ON_INCOMING_CALL
};
