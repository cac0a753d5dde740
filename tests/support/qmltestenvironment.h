#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class DatabaseManager;
class EventManager;
class LiveViewImageProvider;
class PrinterConfig;
class QQmlContext;
class QQmlEngine;

// Published as "testSettings": stores a setting past EventManager's checks, as an older
// booth stored it, and makes the manager read it afresh.
class PlantedSettings : public QObject
{
    Q_OBJECT
public:
    PlantedSettings(DatabaseManager *database, EventManager *events, QObject *parent = nullptr);
    Q_INVOKABLE bool plant(const QString &key, const QString &value);

private:
    DatabaseManager *m_database;
    EventManager *m_events;
};

// The set-up every page test shares: a database on a temporary file with the real
// EventManager on it, published as "eventManager" (with "appSettings" over it and
// "testSettings" beside it) together with "screenshotDir" (the
// BOOTH_SCREENSHOT_DIR folder, created when set). A test subclasses it, adds its own
// objects in the hooks and hands the subclass to QUICK_TEST_MAIN_WITH_SETUP.
class QmlTestEnvironment : public QObject
{
    Q_OBJECT
public:
    explicit QmlTestEnvironment(QObject *parent = nullptr);
    ~QmlTestEnvironment() override;

    QString tempPath() const { return m_dir.path(); }
    QString tempFilePath(const QString &name) const { return m_dir.filePath(name); }
    DatabaseManager *database() const { return m_database.get(); }
    EventManager *eventManager() const { return m_eventManager.get(); }

    // A real print configuration handed to EventManager (kept in the test database when
    // `stored`), with its QML type registered as the program registers it.
    std::unique_ptr<PrinterConfig> createPrinterConfig(bool stored);

    // The real "qrgen" and "live" providers; the live one is returned to be fed.
    static void addQrProvider(QQmlEngine *engine);
    static LiveViewImageProvider *addLiveProvider(QQmlEngine *engine);

public slots:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine *engine);
    void cleanupTestCase();

protected:
    // Before the database opens: process-wide settings, simulated devices.
    virtual void beforeDatabase() {}
    // Once the database and EventManager exist: the test's own real objects.
    virtual void setUp() {}
    // For every QML engine (one a test file): the test's own context objects.
    virtual void publish(QQmlEngine *engine, QQmlContext *context);
    // Before EventManager goes away: objects that must go first.
    virtual void tearDown() {}

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseManager> m_database;
    std::unique_ptr<EventManager> m_eventManager;
};
