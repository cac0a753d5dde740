#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>

#include "eventdata.h"

class DatabaseManager;

// The list of events the dashboard shows and the program walks when it needs
// every event: a copy of the events rows, most recently updated first, reloaded
// from the database on demand. It never writes. GUI thread only.
class EventModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles {
        EventIdRole = Qt::UserRole + 1,
        NameRole,
        LocationRole,
        EventDateRole,
        UpdatedAtRole,
        CaptureModeRole,
        DigitalPropsRole,
        BeautyFilterRole,
        WatermarkRole,
        PostProcessingRole,
        ThumbnailPathRole,
        SelectedLayoutRole,
        CountdownDurationRole,
        FirstShotCountdownRole,
        NextShotCountdownRole,
        ShotIntervalRole,
        AutoCutRole,
    };
    Q_ENUM(Roles)

    explicit EventModel(DatabaseManager *databaseManager, QObject *parent = nullptr);
    ~EventModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Reloads every event. A failed read keeps the rows already shown.
    Q_INVOKABLE void refresh();
    // True while the last reload of every event failed: the rows may be stale
    // and must not be taken for "no events".
    Q_INVOKABLE bool readFailed() const { return m_readFailed; }
    // Reloads the events whose name or location contains the query; "" means all.
    Q_INVOKABLE void searchEvents(const QString &query);
    // The event id at a row, or -1.
    Q_INVOKABLE int getEventId(int index) const;
    // A 15-entry map of the event at a row, or an empty map.
    Q_INVOKABLE QVariantMap getEventData(int index) const;

signals:
    void eventsChanged();

private:
    void reload(const QList<EventData> &events);

    DatabaseManager *m_databaseManager = nullptr; // not owned
    QList<EventData> m_events;
    bool m_readFailed = false;
};
