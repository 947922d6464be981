#pragma once

#include <QFont>
#include <QString>

#include <functional>

class QTextDocument;
struct Conversation;

// The event lines of a conversation tab: "[time]  text", grey and small, one
// paragraph each, kept by the tab as HTML so it survives switching tabs.
class ConversationLog {
public:
    // Seconds since the epoch; tests put in their own clock.
    using Clock = std::function<qint64()>;

    explicit ConversationLog(Clock clock = {});

    // Notes the event in the conversation. False when it repeats the last
    // event within two seconds: then only the time of that event moves on.
    bool takeEvent(Conversation &conversation, const QString &text) const;

    // Appends the line "[time]  text" stamped with the conversation's last
    // event time. A document without text first gets the paragraph format.
    static void appendLine(QTextDocument &document, const Conversation &conversation, const QString &text);

    // The desktop's interface font at 16 px: what the log is written in.
    static QFont defaultFont();
    static void prepareDocument(QTextDocument &document);

private:
    Clock clock_;
};
