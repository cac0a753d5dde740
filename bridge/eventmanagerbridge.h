#pragma once

#include "bridgeevents.h"

class EventManager;

// The bridge's events over the real manager and its event list. A child of the manager, so it
// goes when the manager goes.
class EventManagerBridge : public BridgeEvents
{
public:
    explicit EventManagerBridge(EventManager *manager);

    bool eventListReadFailed() const override;
    QList<QVariantMap> eventList() const override;
    bool createEvent(const QString &name, const QString &location, const QString &date) override;
    QVariantMap getEventDetails(int eventId) override;
    QVariantList getEventPhotos(int eventId) override;
    QString getAppSetting(const QString &key) override;
    bool setAppSetting(const QString &key, const QString &value) override;
    QString settingValueError(const QString &key, const QString &value) const override;
    void setAppSettingAsync(const QString &key, const QString &value,
                            std::function<void(bool)> done) override;

private:
    EventManager *m_manager; // the parent: outlives this object
};
