// Runs the device pages' QML tests. The event manager, the print
// configuration and the filter library are the real ones on temporary
// storage; the camera and the printer are recording stand-ins.
#include "filtermanager.h"
#include "printerconfig.h"
#include "qmltestenvironment.h"
#include "stubcameracontroller.h"
#include "stubprintermanager.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QSqlQuery>
#include <QtQuickTest>

#include <memory>

// Writes a stored printer setting as an older program or a hand edit left
// it, so a page can be opened on a value its lists do not hold.
class StoredSettings : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE bool storeGlobalResolution(const QString &resolution)
    {
        QSqlQuery query;
        query.prepare(QStringLiteral(
            "UPDATE printer_settings SET resolution = :resolution WHERE event_id = -1"));
        query.bindValue(QStringLiteral(":resolution"), resolution);
        return query.exec() && query.numRowsAffected() == 1;
    }
};

class Setup : public QmlTestEnvironment
{
protected:
    void setUp() override
    {
        m_printerConfig = createPrinterConfig(true);
        m_filterManager = std::make_unique<FilterManager>(tempFilePath(QStringLiteral("filters")));
    }

    void publish(QQmlEngine *engine, QQmlContext *context) override
    {
        // Each test file gets fresh stand-ins, so no call log leaks between files.
        auto *camera = new StubCameraController(engine);
        auto *printer = new StubPrinterManager(engine);
        context->setContextProperty(QStringLiteral("printerConfig"), m_printerConfig.get());
        context->setContextProperty(QStringLiteral("filterManager"), m_filterManager.get());
        context->setContextProperty(QStringLiteral("cameraController"), camera);
        context->setContextProperty(QStringLiteral("printerManager"), printer);
        context->setContextProperty(QStringLiteral("qmlDir"),
                                    QUrl::fromLocalFile(QStringLiteral(BOOTH_QML_DIR)).toString());
        context->setContextProperty(QStringLiteral("dataDir"), tempPath());
        context->setContextProperty(QStringLiteral("storedSettings"), new StoredSettings(engine));
    }

    void tearDown() override { m_filterManager.reset(); }

private:
    std::unique_ptr<PrinterConfig> m_printerConfig;
    std::unique_ptr<FilterManager> m_filterManager;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_devicesqml, Setup)

#include "tst_devicesqml.moc"
