// Runs the sharing, cloud settings and layout management QML tests with the
// real EventManager on a temporary database, the real "qrgen" provider and
// small stand-ins for the uploader, machine identity and printer objects.
#include "layoutlibrary.h"
#include "layoutmetadata.h"
#include "databasemanager.h"
#include "qmltestenvironment.h"
#include "stubmachineidentity.h"
#include "stubprintermanager.h"
#include "stubuploader.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QQmlContext>
#include <QTemporaryDir>
#include <QtQuickTest>

// File helpers the QML tests call to lay out real layout files.
class TestFiles : public QObject
{
    Q_OBJECT
public:
    // Writes <Layouts of rawPath>/<fileName> (w x h, one transparent window)
    // and its side file; returns the layout's local path.
    Q_INVOKABLE QString makeLayout(const QString &rawPath, const QString &fileName, int w, int h,
                                   int slotCount = 1)
    {
        const QString dir = LayoutLibrary::layoutsDirForRawPath(rawPath);
        QDir().mkpath(dir);
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(QColor(200, 60, 90));
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(w / 8, h / 8, w / 2, h / 3), Qt::transparent);
        painter.end();
        const QString path = dir + QLatin1Char('/') + fileName;
        if (!image.save(path, "PNG"))
            return QString();
        LayoutMetadata meta;
        meta.width = w;
        meta.height = h;
        for (int i = 0; i < slotCount; ++i)
            meta.slotRects.append(QRect(w / 8, h / 8 + i, w / 2, h / 3));
        if (!LayoutMetadata::writeObject(LayoutMetadata::sideFilePathForLocal(path), meta.toJson()))
            return QString();
        return path;
    }

    // A PNG outside any event, as an operator would pick for upload.
    Q_INVOKABLE QString makePicture(const QString &fileName, int w, int h)
    {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        const QString path = m_dir.filePath(fileName);
        return image.save(path, "PNG") ? path : QString();
    }

    Q_INVOKABLE bool exists(const QString &path) const { return QFile::exists(path); }
    Q_INVOKABLE QString tempDir() const { return m_dir.path(); }

    Q_INVOKABLE void clearLayouts(const QString &rawPath)
    {
        QDir(LayoutLibrary::layoutsDirForRawPath(rawPath)).removeRecursively();
    }

private:
    QTemporaryDir m_dir;
};

class Setup : public QmlTestEnvironment
{
protected:
    // The booth's machine row, for the web-service token of the settings page.
    void setUp() override { database()->addMachine(QStringLiteral("0A1B2C3D4E5F6071"), {}); }

    void publish(QQmlEngine *engine, QQmlContext *context) override
    {
        addQrProvider(engine);
        m_uploader.setGalleryBase(QStringLiteral("https://gallery.test"));
        context->setContextProperty(QStringLiteral("s3Uploader"), &m_uploader);
        context->setContextProperty(QStringLiteral("machineIdentity"), &m_identity);
        context->setContextProperty(QStringLiteral("printerManager"), &m_printer);
        context->setContextProperty(QStringLiteral("printerConfig"), &m_printer);
        context->setContextProperty(QStringLiteral("testFiles"), &m_files);
    }

private:
    StubUploader m_uploader;
    StubMachineIdentity m_identity;
    StubPrinterManager m_printer;
    TestFiles m_files;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_cloudqml, Setup)

#include "tst_cloudqml.moc"
