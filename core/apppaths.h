#pragma once

#include <QString>

// The one place that knows where the program's files and folders are.
// Filled once on first use; afterwards only read, so any thread may call it.
class AppPaths
{
public:
    static AppPaths &instance();

    QString appDir() const { return m_appDir; }
    QString eventsBaseDir() const { return m_eventsBaseDir; }
    QString logsDir() const { return m_logsDir; }
    QString databasePath() const { return m_databasePath; }
    QString configPath() const { return m_configPath; }
    static QString tempDir();

    QString eventDir(const QString &eventName) const;
    QString originalsDir(const QString &eventName) const;
    QString finalDir(const QString &eventName) const;
    QString layoutsDir(const QString &eventName) const;
    QString backgroundsDir(const QString &eventName) const;
    QString printoutDir(const QString &eventName) const;
    static QString sessionRecordingDir(const QString &sessionId);
    static QString sessionTimelapseDir(const QString &sessionId);

    // Turns an event name or session id into a safe folder name.
    static QString sanitizeEventName(const QString &name);
    // Creates the directory with its parents; logs what it did.
    static bool ensureDirectory(const QString &path, QString *errorOut = nullptr);

    // Identity of the platform settings store (QSettings). The program sets no
    // organisation or application name of its own, so every QSettings user
    // names the store explicitly: QSettings s(AppPaths::settingsOrganization(),
    // AppPaths::settingsApplication()). Keys then persist across restarts.
    static QString settingsOrganization() { return QStringLiteral("Quorlenta"); }
    static QString settingsApplication() { return QStringLiteral("Quorlenta"); }

    // A "file:" URL or a plain path to a local path ("file:///home/x.png" -> "/home/x.png").
    static QString toLocalPath(const QString &urlOrPath);
    // A local path to a "file:" URL ("/home/x.png" -> "file:///home/x.png").
    static QString toFileUrl(const QString &localPath);

private:
    AppPaths();
    void initialize();

    QString m_appDir;
    QString m_eventsBaseDir;
    QString m_logsDir;
    QString m_databasePath;
    QString m_configPath;
};
