/*
 * Replaces the call engine in widget tests. Commands add one line of text to a shared list, in the
 * order they arrive, and queries answer from public fields that the test fills in. The two sides
 * are not connected: hanging up does not lower the count of active calls, and toggling a recording
 * does not start one, so a test has to change those fields itself.
 */
#pragma once

#include "calls/CallOperations.h"

#include <QString>
#include <QStringList>

#include <map>

// Call operations that only write down what the windows asked for, so a
// widget test can check the request without a SIP engine.
class FakeCallOperations : public CallOperations {
public:
    // Each entry is the method name followed by its arguments, separated by spaces. Booleans are
    // written as 1 or 0.
    QStringList requests;                    // "makeCall 123 0", "hangUpCall 4", ...
    std::map<int, CallInfo> calls;           // what callInfo() answers
    // Read by callData() and isRecording(). The records are shared, so a test can keep a pointer
    // and change the call while a widget uses it.
    std::map<int, std::shared_ptr<CallData>> records;
    bool running = true;
    // What makeCall() returns. The request is written down either way, so a failed attempt can be
    // checked as well.
    bool placeSucceeds = true;
    int activeCalls = 0;
    // The call id of the selected tab; -1 when there is none.
    int selectedCall = -1;
    // Left empty, this means that there are no levels to show, which switches the meters off.
    std::optional<SignalLevels> levels;
    ConferenceRules::Menus menus;            // what callMenus() answers

    bool isEngineRunning() const override { return running; }
    bool makeCall(const QString &dialString, bool video) override
    {
        requests << QStringLiteral("makeCall %1 %2").arg(dialString).arg(video);
        return placeSucceeds;
    }
    void callFromTab(bool video, std::shared_ptr<CallData> data) override
    {
        // Writes only whether call data was passed, because a pointer value would differ from run
        // to run.
        requests << QStringLiteral("callFromTab %1 %2").arg(video).arg(data ? 1 : 0);
    }
    void hangUpCall(int callId) override { requests << QStringLiteral("hangUpCall %1").arg(callId); }
    void hangUpCallAndConference(int callId) override
    {
        requests << QStringLiteral("hangUpCallAndConference %1").arg(callId);
    }
    void hangUpAllCalls(bool keepHeld) override { requests << QStringLiteral("hangUpAllCalls %1").arg(keepHeld); }
    int countActiveCalls() const override { return activeCalls; }
    void postAnswerCall(int callId, int how) override
    {
        requests << QStringLiteral("postAnswerCall %1 %2").arg(callId).arg(how);
    }
    void answerRingingCall() override { requests << QStringLiteral("answerRingingCall"); }
    std::optional<CallInfo> callInfo(int callId) const override
    {
        auto found = calls.find(callId);
        // An unknown id gives an empty result, not a default CallInfo, so callers can tell the two
        // apart.
        if (found == calls.end())
            return std::nullopt;
        return found->second;
    }
    std::shared_ptr<CallData> callData(int callId) const override
    {
        auto found = records.find(callId);
        return found == records.end() ? nullptr : found->second;
    }
    int selectedTabCallId() const override { return selectedCall; }
    void sendDtmf(int callId, const QString &digits) override
    {
        requests << QStringLiteral("sendDtmf %1 %2").arg(callId).arg(digits);
    }
    bool isRecording(int callId) const override
    {
        // The local shared pointer keeps the record alive while its lock is held. An unknown call
        // counts as not recording.
        auto record = callData(callId);
        if (!record)
            return false;
        // The recorder id is read under the record's own lock; -1 means that no recorder is
        // attached.
        std::lock_guard guard(record->lock);
        return record->recorderId != -1;
    }
    void toggleRecording(int callId) override { requests << QStringLiteral("toggleRecording %1").arg(callId); }
    void toggleHold(int callId) override { requests << QStringLiteral("toggleHold %1").arg(callId); }
    void transferCall(int callId, const QString &target) override
    {
        requests << QStringLiteral("transferCall %1 %2").arg(callId).arg(target);
    }
    void attendedTransfer(int callId, int otherCallId) override
    {
        requests << QStringLiteral("attendedTransfer %1 %2").arg(callId).arg(otherCallId);
    }
    void inviteToConference(const QString &target) override
    {
        requests << QStringLiteral("inviteToConference %1").arg(target);
    }
    void mergeCalls(int callId, int otherCallId) override
    {
        requests << QStringLiteral("mergeCalls %1 %2").arg(callId).arg(otherCallId);
    }
    void mergeAll(int callId) override { requests << QStringLiteral("mergeAll %1").arg(callId); }
    void separate(int callId) override { requests << QStringLiteral("separate %1").arg(callId); }
    void separateAll(int callId) override { requests << QStringLiteral("separateAll %1").arg(callId); }
    // The call id is ignored, so every call gets the same menus.
    ConferenceRules::Menus callMenus(int) const override { return menus; }
    void applySpeakerLevel(int level, bool muted) override
    {
        requests << QStringLiteral("applySpeakerLevel %1 %2").arg(level).arg(muted);
    }
    void applyMicrophoneLevel(int level, bool muted) override
    {
        requests << QStringLiteral("applyMicrophoneLevel %1 %2").arg(level).arg(muted);
    }
    std::optional<SignalLevels> signalLevels() const override { return levels; }
};
