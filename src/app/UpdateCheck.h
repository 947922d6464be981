#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// The rules of asking the maker's web server for a newer version: when to
// ask, what to ask for, and what its update information file says.
namespace UpdateCheck {

// Whether a check is due at an engine start: `interval` as the settings name
// it ("daily", "weekly", "monthly", "quarterly", "never", "always"; anything
// else is weekly), times in seconds since 1970.
bool isDue(const QString &interval, qint64 lastCheck, qint64 now);

// The address of the update information for this version, on the host of the
// maker's web site (its scheme chooses http or https).
QString requestUrl(const QString &website, const QString &version);

// The update information file: download address, newest version, notes.
struct Offer {
    QString downloadUrl;
    QString version;
    QString notes;
};
// Nothing when the answer is not a 200 or not such a file.
std::optional<Offer> parse(int status, const QByteArray &body);

// A version of at most four dotted parts (missing ones are 0), each 0 to
// 255, as one number with the first part most significant.
std::optional<uint32_t> versionNumber(const QString &version);

// The offer in an answer, when it names a version newer than the running one.
std::optional<Offer> newerOffer(int status, const QByteArray &body, const QString &runningVersion);

}  // namespace UpdateCheck
