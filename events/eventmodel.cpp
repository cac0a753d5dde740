/*
 * Presents the event rows of the database as a read-only list, one role per field. Both ways of
 * loading, refresh() for everything and searchEvents() for a subset, end in reload(), which
 * replaces m_events as a whole and then announces it. The getters read only that cached copy, so a
 * row number holds just until the next reload.
 */
#include "eventmodel.h"

#include "databasemanager.h"

EventModel::EventModel(DatabaseManager *databaseManager, QObject *parent)
    : QAbstractListModel(parent)
    , m_databaseManager(databaseManager)
{
    // Loads at once, so a failed first read leaves the model empty with readFailed() true.
    refresh();
}

EventModel::~EventModel() = default;

int EventModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows exist only under the invisible root.
    if (parent.isValid())
        return 0;
    return m_events.size();
}

QVariant EventModel::data(const QModelIndex &index, int role) const
{
    // An index kept across a reload may point past the end of a shorter list.
    if (!index.isValid() || index.row() < 0 || index.row() >= m_events.size())
        return QVariant();

    const EventData &event = m_events.at(index.row());
    switch (role) {
    case EventIdRole:
        return event.id;
    case NameRole:
        return event.name;
    case LocationRole:
        return event.location;
    case EventDateRole:
        return event.eventDate;
    case UpdatedAtRole:
        return event.updatedAt;
    case CaptureModeRole:
        return event.captureMode;
    case DigitalPropsRole:
        return event.digitalProps;
    case BeautyFilterRole:
        return event.beautyFilter;
    case WatermarkRole:
        return event.watermark;
    case PostProcessingRole:
        return event.postProcessing;
    case ThumbnailPathRole:
        return event.thumbnailPath;
    case SelectedLayoutRole:
        return event.selectedLayout;
    case CountdownDurationRole:
        return event.countdownDuration;
    case FirstShotCountdownRole:
        return event.firstShotCountdown;
    case NextShotCountdownRole:
        return event.nextShotCountdown;
    case ShotIntervalRole:
        return event.shotInterval;
    case AutoCutRole:
        return event.autoCut;
    default:
        // Qt::DisplayRole lands here too, so a delegate must ask for one of the roles above.
        return QVariant();
    }
}

QHash<int, QByteArray> EventModel::roleNames() const
{
    // QML delegates bind to these names, so a rename here breaks them without a compile error.
    return {
        {EventIdRole, "eventId"},
        {NameRole, "name"},
        {LocationRole, "location"},
        {EventDateRole, "eventDate"},
        {UpdatedAtRole, "updatedAt"},
        {CaptureModeRole, "captureMode"},
        {DigitalPropsRole, "digitalProps"},
        {BeautyFilterRole, "beautyFilter"},
        {WatermarkRole, "watermark"},
        {PostProcessingRole, "postProcessing"},
        {ThumbnailPathRole, "thumbnailPath"},
        {SelectedLayoutRole, "selectedLayout"},
        {CountdownDurationRole, "countdownDuration"},
        {FirstShotCountdownRole, "firstShotCountdown"},
        {NextShotCountdownRole, "nextShotCountdown"},
        {ShotIntervalRole, "shotInterval"},
        {AutoCutRole, "autoCut"},
    };
}

void EventModel::refresh()
{
    bool ok = true;
    // Without a database manager ok stays true: the list is emptied and that does not count as a
    // failed read.
    const QList<EventData> events = m_databaseManager ? m_databaseManager->getAllEvents(&ok)
                                                      : QList<EventData>();
    m_readFailed = !ok;
    if (!ok)
        return; // the database logged the failure; an empty list would say "no events"
    reload(events);
}

void EventModel::searchEvents(const QString &query)
{
    if (query.isEmpty()) {
        refresh();
        return;
    }
    // m_readFailed is left as it was, since it speaks of full reloads and not of searches.
    reload(m_databaseManager ? m_databaseManager->searchEvents(query) : QList<EventData>());
}

void EventModel::reload(const QList<EventData> &events)
{
    // The assignment must sit between the two reset calls, or views would go on using indexes into
    // the old list. The signal comes last so that its handlers already see the new rows.
    beginResetModel();
    m_events = events;
    endResetModel();
    emit eventsChanged();
}

int EventModel::getEventId(int index) const
{
    if (index < 0 || index >= m_events.size())
        return -1;
    return m_events.at(index).id;
}

QVariantMap EventModel::getEventData(int index) const
{
    if (index < 0 || index >= m_events.size())
        return QVariantMap();

    const EventData &event = m_events.at(index);
    // The id's key is "id" here but "eventId" as a role. rawPath and finalPath are found only in
    // this map, while updatedAt, thumbnailPath, firstShotCountdown and nextShotCountdown are found
    // only as roles.
    return {
        {QStringLiteral("id"), event.id},
        {QStringLiteral("name"), event.name},
        {QStringLiteral("location"), event.location},
        {QStringLiteral("eventDate"), event.eventDate},
        {QStringLiteral("captureMode"), event.captureMode},
        {QStringLiteral("digitalProps"), event.digitalProps},
        {QStringLiteral("beautyFilter"), event.beautyFilter},
        {QStringLiteral("watermark"), event.watermark},
        {QStringLiteral("postProcessing"), event.postProcessing},
        {QStringLiteral("rawPath"), event.rawPath},
        {QStringLiteral("finalPath"), event.finalPath},
        {QStringLiteral("selectedLayout"), event.selectedLayout},
        {QStringLiteral("countdownDuration"), event.countdownDuration},
        {QStringLiteral("shotInterval"), event.shotInterval},
        {QStringLiteral("autoCut"), event.autoCut},
    };
}
