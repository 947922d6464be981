/*
 * Keeps the directory contacts up to date in a cycle: load() builds the URL from the current
 * settings and starts a request, and handleResponse() merges the answer and arms a single-shot
 * timer that calls load() again. The delay therefore counts from the arrival of a response. The
 * settings and the store are held by reference and must outlive the object.
 */
#include "contacts/UsersDirectory.h"

#include "app/HttpRequest.h"
#include "app/Log.h"
#include "contacts/ContactStore.h"
#include "settings/AppSettings.h"

#include <ctime>

UsersDirectory::UsersDirectory(const AppSettings &settings, ContactStore &store, QObject *parent)
    : QObject(parent), settings_(settings), store_(store)
{
    reloadTimer_.setSingleShot(true);
    connect(&reloadTimer_, &QTimer::timeout, this, &UsersDirectory::load);
}

void UsersDirectory::load()
{
    // A load called by hand replaces the pending one. With no directory configured the timer stays
    // stopped, which ends the cycle until load() is called again.
    reloadTimer_.stop();
    if (settings_.usersDirectory.isEmpty())
        return;
    Log::write(3, "mainDlg", QStringLiteral("Users directory load"));
    // The URL may carry the account's password: it never goes to the log.
    const QString url = DirectoryDocument::buildUrl(settings_.usersDirectory, settings_.account,
                                                    settings_.accountId, qint64(std::time(nullptr)));
    Log::write(3, "mainDlg", QStringLiteral("Begin UsersDirectoryLoad"));
    StartHttpRequest(
        this, url, [this](const HttpRequest &response) { handleResponse(response); },
        !settings_.usersDirectoryInsecure);
}

void UsersDirectory::handleResponse(const HttpRequest &response)
{
    Log::write(3, "mainDlg", QStringLiteral("Users directory loaded"));
    // Used when the load failed, so the next attempt comes after an hour.
    int delay = 3600;
    if (response.status == 200 && !response.body.isEmpty()) {
        DirectoryDocument::merge(store_, DirectoryDocument::parse(response.body));
        delay = DirectoryDocument::reloadDelaySeconds(response.headers);
    } else {
        Log::write(3, "mainDlg", QStringLiteral("Users directory not loaded: status %1").arg(response.status));
    }
    // The longest delay, 86400 seconds, makes 86,400,000 milliseconds, which fits an int.
    reloadTimer_.start(delay * 1000);
    Log::write(3, "mainDlg", QStringLiteral("End UsersDirectoryLoad"));
    // Emitted after a failed load as well, so receivers cannot take it as proof of new contacts.
    emit loaded();
}
