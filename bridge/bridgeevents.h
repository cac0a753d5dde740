#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

// Events and app settings as the HTTP bridge uses them, typed. EventManagerBridge implements it
// over the real manager; tests hand in a stand-in. A QObject,
// so the bridge sees it go with the manager it wraps.
class BridgeEvents : public QObject
{
public:
    using QObject::QObject;

    // True when the event list could not be read (not the same as "no events").
    virtual bool eventListReadFailed() const = 0;
    // Each row of the event list as the list's own getEventData gives it.
    virtual QList<QVariantMap> eventList() const = 0;
    virtual bool createEvent(const QString &name, const QString &location, const QString &date) = 0;
    virtual QVariantMap getEventDetails(int eventId) = 0;
    virtual QVariantList getEventPhotos(int eventId) = 0;
    // The stored value, or "" when the key was never stored.
    virtual QString getAppSetting(const QString &key) = 0;
    virtual bool setAppSetting(const QString &key, const QString &value) = 0;
    // Why a value may not be stored under a key ("" when it may).
    virtual QString settingValueError(const QString &key, const QString &value) const
    {
        Q_UNUSED(key)
        Q_UNUSED(value)
        return QString();
    }

    // The write without waiting for the disk on the calling thread: done(ok) runs on this
    // object's thread when the value is stored or the write failed (at once here).
    virtual void setAppSettingAsync(const QString &key, const QString &value,
                                    std::function<void(bool)> done)
    {
        done(setAppSetting(key, value));
    }
};
