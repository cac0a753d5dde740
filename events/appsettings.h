#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class EventManager;
class QSettings;

// The one object through which the UI documents read and write app settings,
// published to them as "appSettings". Values are text, stored through
// EventManager (and so in the database and its cache); a key without a stored
// value answers the default of the settings table (appsettingkeys.h), so no page
// carries a default of its own. A key that is not in the table is reported with
// a warning, once per key, and answers "".
//
// value() is a plain call, not a binding: a page reads a setting at the moment
// its flow says it does (page open, start of a session), and sees a later change
// only when it reads again or listens to valueChanged.
//
// GUI thread only.
class AppSettings : public QObject
{
    Q_OBJECT
public:
    // Without an EventManager nothing is stored and every key answers its default.
    explicit AppSettings(EventManager *events, QObject *parent = nullptr);

    // The stored value, else the table's default.
    Q_INVOKABLE QString value(const QString &key);
    // Stores the value; false when the key is unknown or the store refused it.
    Q_INVOKABLE bool setValue(const QString &key, const QString &value);
    // The table's default, typed: bool for flags, int for integers, else text.
    Q_INVOKABLE QVariant defaultValue(const QString &key);
    // Whether the key has a stored value (a PIN check tells "never set" apart).
    Q_INVOKABLE bool isStored(const QString &key);
    // Whether the key is in the table (no warning).
    Q_INVOKABLE bool isKnown(const QString &key) const;

    // The live-view keys that the camera controller also kept in the platform
    // settings store; the app settings are now their only store.
    static const QStringList &formerPlatformKeys();
    // Start-up, once: a value of those keys found only in the platform store
    // is copied into the app settings, so an operator's choice is not lost;
    // each key is then removed from the platform store. Nothing is removed
    // while the app settings cannot be read or the copy is refused, so the
    // next start tries again. Returns how many values were copied.
    int adoptPlatformValues(QSettings &platform);

signals:
    // After a value is stored through this object or through EventManager.
    void valueChanged(const QString &key, const QString &value);

private:
    bool check(const QString &key);
    QString defaultText(const QString &key) const;

    EventManager *m_events = nullptr; // not owned
    QSet<QString> m_reportedUnknown;  // keys warned about once
};
