#include "settingswriter.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

SettingsWriter::SettingsWriter(const QString &databasePath, const QString &connectionName,
                               QObject *receiver, CommittedFunction committed)
    : m_path(databasePath)
    , m_connectionName(connectionName)
    , m_receiver(receiver)
    , m_committed(std::move(committed))
{
}

SettingsWriter::~SettingsWriter()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
    }
    m_wake.wakeAll();
    if (m_thread.joinable())
        m_thread.join();
}

bool SettingsWriter::start()
{
    m_thread = std::thread([this] { run(); });
    QMutexLocker lock(&m_mutex);
    while (!m_opened)
        m_wake.wait(&m_mutex);
    if (m_openOk)
        return true;
    lock.unlock();
    m_thread.join();
    return false;
}

void SettingsWriter::enqueue(const QString &key, const QString &value, QObject *context,
                             std::function<void(bool)> done)
{
    Item item{key,     value,           QDateTime::currentDateTime().toString(Qt::ISODate),
              context, std::move(done), nullptr};
    {
        QMutexLocker lock(&m_mutex);
        m_queue.push_back(std::move(item));
    }
    m_wake.wakeAll();
}

bool SettingsWriter::writeAndWait(const QString &key, const QString &value)
{
    auto waiter = std::make_shared<std::promise<bool>>();
    std::future<bool> result = waiter->get_future();
    Item item{key, value, QDateTime::currentDateTime().toString(Qt::ISODate), nullptr, {}, waiter};
    {
        QMutexLocker lock(&m_mutex);
        m_queue.push_back(std::move(item));
    }
    m_wake.wakeAll();
    return result.get();
}

bool SettingsWriter::openConnection()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(m_path);
    // A commit of the GUI thread's connection holds the write lock for a few milliseconds.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        qCritical() << "Settings writer: failed to open database:" << db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    // A reported write must survive a crash and a power cut: the log is synced at each commit.
    if (!query.exec(QStringLiteral("PRAGMA synchronous=FULL"))) {
        qCritical() << "Settings writer: failed to set synchronous mode:"
                    << query.lastError().text();
        return false;
    }
    return true;
}

void SettingsWriter::run()
{
    const bool ok = openConnection();
    {
        QMutexLocker lock(&m_mutex);
        m_opened = true;
        m_openOk = ok;
    }
    m_wake.wakeAll();
    if (ok) {
        for (;;) {
            std::deque<Item> batch;
            {
                QMutexLocker lock(&m_mutex);
                while (m_queue.empty() && !m_stopping)
                    m_wake.wait(&m_mutex);
                if (m_queue.empty())
                    break; // stopping, and every queued write is done
                while (!m_queue.empty() && int(batch.size()) < kMaxBatch) {
                    batch.push_back(std::move(m_queue.front()));
                    m_queue.pop_front();
                }
            }
            writeBatch(batch);
        }
    }
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool SettingsWriter::writeOne(const Item &item)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value, updated_at) "
                                 "VALUES (:key, :value, :updated_at)"));
    query.bindValue(QStringLiteral(":key"), item.key);
    query.bindValue(QStringLiteral(":value"), item.value);
    query.bindValue(QStringLiteral(":updated_at"), item.updatedAt);
    if (!query.exec()) {
        qCritical() << "Failed to set setting:" << item.key << query.lastError().text();
        return false;
    }
    return true;
}

void SettingsWriter::writeBatch(std::deque<Item> &batch)
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (batch.size() == 1) {
        finish(batch.front(), writeOne(batch.front()));
        return;
    }
    // One transaction for the lot: one sync. Should a statement or the commit fail, the lot is
    // rolled back and each write is tried on its own, so that each gets its own answer and one
    // bad write does not sink the others. When the file's write lock cannot be had (another
    // writer held it past the busy timeout), the lot fails as one, without a wait per write.
    QSqlQuery control(db);
    if (!control.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        qCritical() << "Failed to set settings:" << batch.size() << "writes"
                    << control.lastError().text();
        for (Item &item : batch)
            finish(item, false);
        return;
    }
    bool together = true;
    for (auto it = batch.begin(); together && it != batch.end(); ++it)
        together = writeOne(*it);
    if (together)
        together = control.exec(QStringLiteral("COMMIT"));
    if (!together)
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    for (Item &item : batch)
        finish(item, together || writeOne(item));
}

void SettingsWriter::finish(Item &item, bool ok)
{
    if (ok) {
        if (m_committed)
            m_committed(item.key, item.value);
        qDebug() << "Setting saved:" << item.key;
    }
    if (item.waiter) {
        item.waiter->set_value(ok);
    } else if (item.done && m_receiver) {
        QMetaObject::invokeMethod(
            m_receiver,
            [context = item.context, done = std::move(item.done), ok] {
                if (context)
                    done(ok);
            },
            Qt::QueuedConnection);
    }
}
