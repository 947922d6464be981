#pragma once

#include <QFont>
#include <QString>

#include <functional>

class QTextDocument;
struct Conversation;
struct LogLine;

// The event lines of a conversation tab: "[time]  text", grey and small, one
// paragraph each. The tab keeps its lines as plain data, drawn into the log
// view when it is selected, so a long-lived tab costs little per line.
class ConversationLog {
public:
    // Seconds since the epoch; tests put in their own clock.
    using Clock = std::function<qint64()>;

    explicit ConversationLog(Clock clock = {});

    // Notes the event in the conversation. False when it repeats the last
    // event within two seconds: then only the time of that event moves on.
    bool takeEvent(Conversation &conversation, const QString &text) const;

    // Appends the line "[time]  text". A document without text first gets
    // the paragraph format.
    static void appendLine(QTextDocument &document, const LogLine &line);
    // Replaces the document's text with all the conversation's lines.
    static void showLines(QTextDocument &document, const Conversation &conversation);

    // The desktop's interface font at 16 px: what the log is written in.
    static QFont defaultFont();
    static void prepareDocument(QTextDocument &document);

private:
    Clock clock_;
};
