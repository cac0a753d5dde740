// Runs the guest session pages' QML tests with "eventManager" backed by a real
// database on a temporary file and QML stand-ins for the device-bound objects.
#include "qmltestenvironment.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QmlTestEnvironment
{
protected:
    void publish(QQmlEngine *engine, QQmlContext *context) override
    {
        const struct { const char *name; const char *file; } stubs[] = {
            { "sessionManager", "StubSessionManager.qml" },
            { "cameraController", "StubCamera.qml" },
            { "machineIdentity", "StubIdentity.qml" },
            { "s3Uploader", "StubUploader.qml" },
            { "billAcceptor", "StubBillAcceptor.qml" },
        };
        for (const auto &stub : stubs) {
            QQmlComponent component(engine, QUrl::fromLocalFile(
                QStringLiteral(QUICK_TEST_SOURCE_DIR "/stubs/") + QLatin1String(stub.file)));
            QObject *object = component.create();
            if (!object)
                qFatal("cannot create %s: %s", stub.file, qPrintable(component.errorString()));
            object->setParent(engine);
            context->setContextProperty(QLatin1String(stub.name), object);
        }
        context->setContextProperty(QStringLiteral("tempDir"), tempPath());
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_sessionqml, Setup)
