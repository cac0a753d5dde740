// Runs the cash payment's QML tests on the real banknote validator link: a
// BillAcceptor on a socat pseudo-terminal whose other end is the validator
// simulator ("validator"), the real payment page inside the session
// controller, "eventManager" on a real temporary database, and a loopback
// payment-notification service ("notifyServer") whose transactions the tests set.
#include "qmltestenvironment.h"
#include "stubcameracontroller.h"
#include "stubmachineidentity.h"
#include "stubsessionmanager.h"
#include "stubuploader.h"
#include "../payments/validatorsimulator.h"
#include "apppaths.h"
#include "notificationserver.h"

#include "billacceptor.h"
#ifdef BOOTH_TEST_VISITS
#include "eventmanager.h"
#include "visitbook.h"
#endif

#include <QElapsedTimer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QStandardPaths>
#include <QtQuickTest>

#include <memory>

// Joins a real bill acceptor to the simulated validator and keeps both, with the notification
// server, for the whole run. The objects depend on one another, so the order in setUp() and its
// reverse in tearDown() matter.
class Setup : public QmlTestEnvironment
{
protected:
    void setUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
            qFatal("socat is not installed");
        // Polling every 20 ms keeps the tests quick. The first scan is put off by 3600 * 1000 ms,
        // one hour, since the port is opened by hand below.
        BillAcceptor::Timings t;
        t.pollMs = 20;
        t.firstScanMs = 3600 * 1000;
        t.silenceMs = 3000;
        m_acceptor = std::make_unique<BillAcceptor>(t);
        m_validator = std::make_unique<ValidatorSimulator>(tempPath());
        // The pseudo-terminal pair must exist before the acceptor can open its end, whose path
        // comes from portPath().
        if (!m_validator->attach(QStringLiteral("cash")))
            qFatal("cannot create the pseudo-terminal pair");
        if (!m_acceptor->openPort(m_validator->portPath()))
            qFatal("cannot open the simulated validator");
        m_server = std::make_unique<NotificationServer>();
        if (!m_server->listen())
            qFatal("cannot listen on loopback");
        // The port is known only once the server listens. The addresses are stored before the
        // visit book is built on the payments service.
        const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(m_server->port());
        QSettings settings(AppPaths::settingsOrganization(), AppPaths::settingsApplication());
        settings.setValue(QStringLiteral("payments/qr_image_service_url"), base);
        settings.setValue(QStringLiteral("payments/notification_service_url"), base);
        settings.sync();
#ifdef BOOTH_TEST_VISITS
        // The program's own wiring: the visits own the money, the validator's
        // notes are credited to them, waiting references are asked about
        // often enough for a test.
        m_visits = std::make_unique<VisitBook>(database(), eventManager()->paymentsService());
        m_visits->setBillAcceptor(m_acceptor.get());
        // VISIT_POLL_MS overrides the interval: 50 gives 50 ms, while an unset, non-numeric, zero
        // or negative value falls back to 300 ms.
        m_visits->setBackgroundPollInterval(qEnvironmentVariableIntValue("VISIT_POLL_MS") > 0
                                                ? qEnvironmentVariableIntValue("VISIT_POLL_MS")
                                                : 300);
        m_visits->recover();
#endif
        // Powered up last, so the acceptor and, when built in, the visit book are already
        // connected when the validator starts to talk.
        m_validator->powerUp();
        QElapsedTimer clock;
        clock.start();
        // Events are pumped by hand to let the link run before setUp() returns. The wait ends when
        // the byte 0x0C shows up in the trace, or after 5 seconds, in which case the run goes on
        // without an error.
        while (!m_validator->trace().contains('\x0C') && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    void publish(QQmlEngine *engine, QQmlContext *context) override
    {
        // The stubs created here have the engine as parent and are deleted with it; the acceptor,
        // validator and server remain this object's own.
        auto *camera = new StubCameraController(engine);
        camera->m_isConnected = true;
        camera->keepStateForReset();
        context->setContextProperty(QStringLiteral("sessionManager"),
                                    new StubSessionManager(engine));
        context->setContextProperty(QStringLiteral("cameraController"), camera);
        context->setContextProperty(QStringLiteral("machineIdentity"),
                                    new StubMachineIdentity(engine));
        context->setContextProperty(QStringLiteral("s3Uploader"), new StubUploader(engine));
        context->setContextProperty(QStringLiteral("billAcceptor"), m_acceptor.get());
        context->setContextProperty(QStringLiteral("validator"), m_validator.get());
        context->setContextProperty(QStringLiteral("notifyServer"), m_server.get());
#ifdef BOOTH_TEST_VISITS
        context->setContextProperty(QStringLiteral("visitBook"), m_visits.get());
#endif
    }

    void tearDown() override
    {
#ifdef BOOTH_TEST_VISITS
        // The visit book holds a plain pointer to the acceptor, so it goes first.
        m_visits.reset();
#endif
        // The acceptor goes before the validator, so it is gone while the other end of its port
        // still exists.
        m_acceptor.reset();
        m_validator.reset();
        m_server.reset();
    }

private:
    std::unique_ptr<BillAcceptor> m_acceptor;
    std::unique_ptr<ValidatorSimulator> m_validator;
    std::unique_ptr<NotificationServer> m_server;
#ifdef BOOTH_TEST_VISITS
    std::unique_ptr<VisitBook> m_visits;
#endif
};

QUICK_TEST_MAIN_WITH_SETUP(tst_cashqml, Setup)
