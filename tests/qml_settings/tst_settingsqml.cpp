// Runs the settings and dashboard QML tests with "eventManager" published as
// start-up publishes it, backed by a real database on a temporary file.
#include "qmltestenvironment.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QQmlContext>
#include <QtQuickTest>

class Setup : public QmlTestEnvironment
{
protected:
    void publish(QQmlEngine *, QQmlContext *context) override
    {
        // A folder of the test's own for picture and folder picks.
        context->setContextProperty(QStringLiteral("scratchDir"), tempPath());
        // A picture folder whose name has blanks and accented letters.
        const QString pictures = tempFilePath(QStringLiteral("Ảnh nền"));
        QDir().mkpath(pictures);
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        const QString picture = QDir(pictures).filePath(QStringLiteral("kết quả.png"));
        if (!image.save(picture))
            qFatal("cannot write the test picture");
        context->setContextProperty(QStringLiteral("testPicture"), picture);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_settingsqml, Setup)
