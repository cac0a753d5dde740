// Runs the payment pages' and payment settings' QML tests with the context
// objects start-up publishes: "eventManager" on a real temporary database,
// "billAcceptor" as a stub the tests drive, and the two payment services
// pointed at a loopback server ("notifyServer").
#include "databasemanager.h"
#include "eventmanager.h"
#include "notificationserver.h"
#include "stubbillacceptor.h"

#include "apppaths.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        m_database = std::make_unique<DatabaseManager>();
        if (!m_database->initialize(m_dir.filePath(QStringLiteral("photobooth.db"))))
            qFatal("cannot open the test database");
        // The tests store settings all the time; a throw-away database need
        // not wait for the disk on every write.
        QSqlQuery pragma(QSqlDatabase::database());
        pragma.exec(QStringLiteral("PRAGMA synchronous=OFF"));
        m_eventManager = std::make_unique<EventManager>(m_database.get());
        m_server = std::make_unique<NotificationServer>();
        if (!m_server->listen())
            qFatal("cannot listen on loopback");
        const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(m_server->port());
        QSettings settings(AppPaths::settingsOrganization(), AppPaths::settingsApplication());
        settings.setValue(QStringLiteral("payments/qr_image_service_url"), base);
        settings.setValue(QStringLiteral("payments/notification_service_url"), base);
        settings.remove(QStringLiteral("staff/default_admin_pin"));
        settings.sync();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("eventManager"), m_eventManager.get());
        context->setContextProperty(QStringLiteral("billAcceptor"), &m_billAcceptor);
        context->setContextProperty(QStringLiteral("notifyServer"), m_server.get());
        context->setContextProperty(QStringLiteral("testDir"), m_dir.path());
        // A frame layout to show: a white strip with three photo slots.
        QImage layout(600, 1800, QImage::Format_RGB32);
        layout.fill(Qt::white);
        QPainter painter(&layout);
        for (int slot = 0; slot < 3; ++slot)
            painter.fillRect(40, 40 + slot * 560, 520, 520, QColor(80 + slot * 60, 120, 200));
        painter.end();
        layout.save(m_dir.filePath(QStringLiteral("layout.png")));
        const QString shots = qEnvironmentVariable("BOOTH_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            QDir().mkpath(shots);
        context->setContextProperty(QStringLiteral("screenshotDir"), shots);
    }

    void cleanupTestCase() { m_eventManager.reset(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseManager> m_database;
    std::unique_ptr<EventManager> m_eventManager;
    std::unique_ptr<NotificationServer> m_server;
    StubBillAcceptor m_billAcceptor;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_paymentsqml, Setup)

#include "tst_paymentsqml.moc"
