// Runs the arrangement and result page tests with the context objects the
// program publishes: the real EventManager and PrinterConfig on a temporary
// database, the real "qrgen" provider, and recording stand-ins for the
// printer manager, the object store and the machine identity.
#include "printerconfig.h"
#include "qmltestenvironment.h"
#include "stubmachineidentity.h"
#include "stubprintermanager.h"
#include "stubuploader.h"
#include "fixture.h"

#include <QQmlContext>
#include <QtQuickTest>

#include <memory>

class Setup : public QmlTestEnvironment
{
protected:
    void setUp() override { m_printerConfig = createPrinterConfig(false); }

    void publish(QQmlEngine *engine, QQmlContext *context) override
    {
        context->setContextProperty(QStringLiteral("printerConfig"), m_printerConfig.get());
        context->setContextProperty(QStringLiteral("printerManager"), &m_printer);
        context->setContextProperty(QStringLiteral("s3Uploader"), &m_uploader);
        context->setContextProperty(QStringLiteral("machineIdentity"), &m_identity);
        context->setContextProperty(QStringLiteral("fixture"), &m_fixture);
        addQrProvider(engine);
    }

private:
    std::unique_ptr<PrinterConfig> m_printerConfig;
    StubPrinterManager m_printer;
    StubUploader m_uploader;
    StubMachineIdentity m_identity;
    Fixture m_fixture;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_resultqml, Setup)
