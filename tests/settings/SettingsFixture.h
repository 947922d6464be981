/*
 * Ties the writing and loading of settings to one temporary folder: both resolve their paths from
 * it, so a test calls writeSettings() before load(), and the folder is deleted with the fixture.
 */
#pragma once

#include "settings/AppSettings.h"

#include "TestFiles.h"

#include <QTemporaryDir>

// A portable program folder with its own settings file.
struct SettingsFixture {
    QTemporaryDir dir;

    AppPaths paths() const
    {
        return AppPaths::resolve(dir.filePath(QStringLiteral("brisavoz")), QString(), {});
    }
    QString settingsPath() const { return paths().settingsFile; }

    void writeSettings(const QString &text) const { writeBytes(settingsPath(), utf16File(text)); }

    AppSettings load() const
    {
        AppSettings settings;
        settings.load(paths());
        return settings;
    }
};
