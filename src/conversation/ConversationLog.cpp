/*
 * Turns call events into small grey lines of a tab's log and filters out quick repeats. An event
 * first passes takeEvent, which stamps the conversation with the time; the caller then stores a
 * LogLine there and has appendLine draw it if that tab is on view. showLines rebuilds the whole
 * document from the stored lines. Both ways of drawing go through appendLineAt, so a line looks
 * the same either way.
 */
#include "conversation/ConversationLog.h"

#include "conversation/Conversation.h"

#include <QApplication>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <ctime>

namespace {

constexpr int DuplicateWindowSeconds = 2;
const QColor EventColour(131, 131, 131);
constexpr double EventPointSize = 8;
constexpr int DefaultPixelSize = 16;
// 100 twips, at 96 dots per inch.
constexpr double ParagraphIndentPixels = 100.0 / 1440.0 * 96.0;
constexpr int LineHeightPercent = 110;

qint64 systemClock()
{
    return std::time(nullptr);
}

// The local time in the C library's "%X" form, as the desktop expects it.
QString timeText(qint64 seconds)
{
    const std::time_t time = std::time_t(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    char buffer[64];
    const size_t length = std::strftime(buffer, sizeof buffer, "%X", &local);
    return QString::fromLocal8Bit(buffer, qsizetype(length));
}

QTextBlockFormat paragraphFormat()
{
    QTextBlockFormat format;
    format.setLeftMargin(ParagraphIndentPixels);
    format.setTopMargin(ParagraphIndentPixels);
    format.setBottomMargin(0);
    format.setLineHeight(LineHeightPercent, QTextBlockFormat::ProportionalHeight);
    return format;
}

QTextCharFormat eventFormat()
{
    QTextCharFormat format;
    format.setForeground(EventColour);
    format.setFontPointSize(EventPointSize);
    format.setFontWeight(QFont::Normal);
    return format;
}

}  // namespace

// An empty clock falls back to the system's, since calling an empty std::function would throw.
ConversationLog::ConversationLog(Clock clock) : clock_(clock ? std::move(clock) : Clock(systemClock)) {}

bool ConversationLog::takeEvent(Conversation &conversation, const QString &text) const
{
    const qint64 now = clock_();
    const bool repeated = text == conversation.lastEventText
                          && now - conversation.lastEventTime < DuplicateWindowSeconds;
    // A repeat moves the time on too, so the window slides: the same text at seconds 10, 11 and 12
    // is taken once, at 10, and is taken again only from 14 on.
    conversation.lastEventTime = now;
    if (repeated)
        return false;
    conversation.lastEventText = text;
    return true;
}

namespace {

void appendLineAt(QTextCursor &cursor, const LogLine &line)
{
    // A new document already holds one empty block, which the first line fills; inserting another
    // would leave a blank paragraph on top.
    if (cursor.document()->isEmpty())
        cursor.setBlockFormat(paragraphFormat());
    else
        cursor.insertBlock();  // keeps the paragraph format of the line before
    cursor.insertText(QStringLiteral("[%1]  ").arg(timeText(line.time)), eventFormat());
    cursor.insertText(line.text, eventFormat());
}

}  // namespace

void ConversationLog::appendLine(QTextDocument &document, const LogLine &line)
{
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    appendLineAt(cursor, line);
}

void ConversationLog::showLines(QTextDocument &document, const Conversation &conversation)
{
    document.clear();
    QTextCursor cursor(&document);
    // One edit block lets the view lay the text out once instead of after each line.
    cursor.beginEditBlock();
    for (const LogLine &line : conversation.log)
        appendLineAt(cursor, line);
    cursor.endEditBlock();
}

QFont ConversationLog::defaultFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(DefaultPixelSize);
    return font;
}

void ConversationLog::prepareDocument(QTextDocument &document)
{
    document.setDefaultFont(defaultFont());
    document.setUndoRedoEnabled(false);
}
