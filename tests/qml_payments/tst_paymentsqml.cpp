// Runs the payment pages' and payment settings' QML tests with the context
// objects start-up publishes: "eventManager" on a real temporary database,
// "billAcceptor" as a stub the tests drive, and the two payment services
// pointed at a loopback server ("notifyServer").
#include "notificationserver.h"
#include "qmltestenvironment.h"
#include "stubbillacceptor.h"

#include "apppaths.h"
#include "databasemanager.h"

#include <QImage>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtQuickTest>

#include <memory>

// What the database holds, read past EventManager (which keeps some secrets
// from the pages).
class StoredSettings : public QObject
{
    Q_OBJECT
public:
    explicit StoredSettings(DatabaseManager *database, QObject *parent = nullptr)
        : QObject(parent)
        , m_database(database)
    {
    }
    Q_INVOKABLE QString value(const QString &key) const
    {
        return m_database->getAppSetting(key, QStringLiteral("<absent>"));
    }

private:
    DatabaseManager *m_database;
};

class Setup : public QmlTestEnvironment
{
protected:
    void setUp() override
    {
        // The tests store settings all the time; a throw-away database need
        // not wait for the disk on every write.
        QSqlQuery pragma(QSqlDatabase::database());
        pragma.exec(QStringLiteral("PRAGMA synchronous=OFF"));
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

    void publish(QQmlEngine *engine, QQmlContext *context) override
    {
        context->setContextProperty(QStringLiteral("billAcceptor"), &m_billAcceptor);
        context->setContextProperty(QStringLiteral("notifyServer"), m_server.get());
        context->setContextProperty(QStringLiteral("testDir"), tempPath());
        context->setContextProperty(QStringLiteral("storedSettings"),
                                    new StoredSettings(database(), engine));
        // A frame layout to show: a white strip with three photo slots.
        QImage layout(600, 1800, QImage::Format_RGB32);
        layout.fill(Qt::white);
        QPainter painter(&layout);
        for (int slot = 0; slot < 3; ++slot)
            painter.fillRect(40, 40 + slot * 560, 520, 520, QColor(80 + slot * 60, 120, 200));
        painter.end();
        layout.save(tempFilePath(QStringLiteral("layout.png")));
    }

private:
    std::unique_ptr<NotificationServer> m_server;
    StubBillAcceptor m_billAcceptor;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_paymentsqml, Setup)

#include "tst_paymentsqml.moc"
