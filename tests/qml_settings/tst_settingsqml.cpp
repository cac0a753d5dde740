// Runs the settings and dashboard QML tests with "eventManager" published as
// start-up publishes it, backed by a real database on a temporary file.
#include "databasemanager.h"
#include "eventmanager.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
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
        m_eventManager = std::make_unique<EventManager>(m_database.get());
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("eventManager"), m_eventManager.get());
        const QString shots = qEnvironmentVariable("BOOTH_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            QDir().mkpath(shots);
        context->setContextProperty(QStringLiteral("screenshotDir"), shots);
        // A folder of the test's own for picture and folder picks.
        context->setContextProperty(QStringLiteral("scratchDir"), m_dir.path());
        // A picture folder whose name has blanks and accented letters.
        const QString pictures = m_dir.filePath(QStringLiteral("Ảnh nền"));
        QDir().mkpath(pictures);
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        const QString picture = QDir(pictures).filePath(QStringLiteral("kết quả.png"));
        if (!image.save(picture))
            qFatal("cannot write the test picture");
        context->setContextProperty(QStringLiteral("testPicture"), picture);
    }

    void cleanupTestCase() { m_eventManager.reset(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseManager> m_database;
    std::unique_ptr<EventManager> m_eventManager;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_settingsqml, Setup)

#include "tst_settingsqml.moc"
