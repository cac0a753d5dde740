/*
 * Answers settings reads and writes for the UI by testing each key against the settings table
 * first, then passing it to EventManager for storage. Unknown keys stop at that test; without an
 * EventManager reads fall back to the table's defaults and writes fail. Change notices come from
 * EventManager's signal, so setValue emits nothing itself. At start-up adoptPlatformValues moves
 * two old keys out of the platform store through the same checked calls.
 */
#include "appsettings.h"

#include "appsettingkeys.h"
#include "eventmanager.h"

#include <QDebug>
#include <QSettings>

AppSettings::AppSettings(EventManager *events, QObject *parent)
    : QObject(parent)
    , m_events(events)
{
    if (m_events)
        connect(m_events, &EventManager::appSettingChanged, this, &AppSettings::valueChanged);
}

bool AppSettings::isKnown(const QString &key) const
{
    return AppSettingKeys::find(key) != nullptr;
}

bool AppSettings::check(const QString &key)
{
    if (isKnown(key))
        return true;
    if (!m_reportedUnknown.contains(key)) {
        m_reportedUnknown.insert(key);
        qWarning().noquote() << "AppSettings: unknown setting key" << key;
    }
    return false;
}

QString AppSettings::defaultText(const QString &key) const
{
    // The PINs fall back to the admin PIN the booth was set up with.
    return AppSettingKeys::defaultText(key);
}

QString AppSettings::value(const QString &key)
{
    if (!check(key))
        return QString();
    const QString fallback = defaultText(key);
    return m_events ? m_events->getAppSetting(key, fallback) : fallback;
}

bool AppSettings::setValue(const QString &key, const QString &value)
{
    if (!check(key))
        return false;
    if (!m_events) {
        qWarning().noquote() << "AppSettings: no settings store; not stored:" << key;
        return false;
    }
    return m_events->setAppSetting(key, value);
}

QVariant AppSettings::defaultValue(const QString &key)
{
    if (!check(key))
        return QString();
    const AppSettingKeys::Entry *entry = AppSettingKeys::find(key);
    // A deployment entry answers through defaultText, so its default is text whatever its type.
    if (entry->deployment)
        return defaultText(key);
    return AppSettingKeys::typedDefault(*entry);
}

bool AppSettings::isStored(const QString &key)
{
    if (!check(key) || !m_events)
        return false;
    // The marker is both fallback and comparison, so an empty text that comes back still counts as
    // stored.
    const QString &absent = EventManager::absentSettingValue();
    return m_events->getAppSetting(key, absent) != absent;
}

const QStringList &AppSettings::formerPlatformKeys()
{
    static const QStringList keys = {QStringLiteral("live_view_max_width"),
                                     QStringLiteral("live_view_target_fps")};
    return keys;
}

int AppSettings::adoptPlatformValues(QSettings &platform)
{
    // A failed read looks like an absent key, so without this probe an unreadable store would seem
    // to need every platform value copied over it.
    if (!m_events || !m_events->appSettingsReadable())
        return 0;
    int adopted = 0;
    for (const QString &key : formerPlatformKeys()) {
        if (!platform.contains(key))
            continue;
        // A value already stored wins: the platform copy is then removed below without being
        // copied or counted.
        if (!isStored(key)) {
            const QString value = platform.value(key).toString();
            if (!setValue(key, value)) {
                qWarning().noquote() << "AppSettings: could not take over" << key
                                     << "from the platform settings; kept there";
                continue;
            }
            qInfo().noquote() << "AppSettings: took over" << key << "=" << value
                              << "from the platform settings";
            ++adopted;
        }
        platform.remove(key);
    }
    platform.sync();
    return adopted;
}
