/*
 * Answers the bridge's event, photo and setting calls by handing them to the manager given at
 * construction. Only the event list is put together here: its rows come from the manager's model,
 * which is asked for anew on each call and may be null. No result is cached.
 */
#include "eventmanagerbridge.h"

#include "eventmanager.h"
#include "eventmodel.h"

EventManagerBridge::EventManagerBridge(EventManager *manager)
    : BridgeEvents(manager)
    , m_manager(manager)
{
}

bool EventManagerBridge::eventListReadFailed() const
{
    // Without a model this reports no failure, so the caller goes on and gets an empty list.
    const EventModel *model = m_manager->eventModel();
    return model && model->readFailed();
}

QList<QVariantMap> EventManagerBridge::eventList() const
{
    QList<QVariantMap> rows;
    const EventModel *model = m_manager->eventModel();
    // The null test sits in the loop condition, so a missing model gives no rows instead of a
    // crash.
    for (int row = 0; model && row < model->rowCount(); ++row)
        rows.append(model->getEventData(row));
    return rows;
}

bool EventManagerBridge::createEvent(const QString &name, const QString &location,
                                     const QString &date)
{
    return m_manager->createEvent(name, location, date);
}

QVariantMap EventManagerBridge::getEventDetails(int eventId)
{
    return m_manager->getEventDetails(eventId);
}

QVariantList EventManagerBridge::getEventPhotos(int eventId)
{
    return m_manager->getEventPhotos(eventId);
}

QString EventManagerBridge::getAppSetting(const QString &key)
{
    // Not the table's default: the local API passes any key, in the table or
    // not, and a key never stored reads as "".
    return m_manager->getAppSetting(key);
}

bool EventManagerBridge::setAppSetting(const QString &key, const QString &value)
{
    return m_manager->setAppSetting(key, value);
}

QString EventManagerBridge::settingValueError(const QString &key, const QString &value) const
{
    return m_manager->settingValueError(key, value);
}

void EventManagerBridge::setAppSettingAsync(const QString &key, const QString &value,
                                            std::function<void(bool)> done)
{
    // The callback is moved on, not called here.
    m_manager->setAppSettingAsync(key, value, std::move(done));
}
