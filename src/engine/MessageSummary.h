#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads a message-waiting notification. Nothing when the body is not an
// "application/simple-message-summary"; else whether its "Messages-Waiting"
// line says "yes" (false also when there is no such line).
std::optional<bool> messagesWaiting(const QString &contentType, const QByteArray &body);
