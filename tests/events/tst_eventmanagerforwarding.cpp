// The operations EventManager publishes for other subsystems keep their names
// and reach their service: called by name, as the UI documents and the bridge
// call them, they answer as the service does, and the service's signals come
// out of EventManager.
#include "eventmanager.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

class tst_EventManagerForwarding : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void beautyPreviewByName();
    void beautyStripAndColourByName();
    void compositionAnswersComeFromTheManager();

private:
    QTemporaryDir m_dir;
    QString m_photo;
    EventManager *m_manager = nullptr;
};

void tst_EventManagerForwarding::initTestCase()
{
    QImage photo(60, 40, QImage::Format_RGB32);
    photo.fill(QColor(205, 140, 115));
    m_photo = m_dir.filePath("shot.png");
    QVERIFY(photo.save(m_photo));
    m_manager = new EventManager(nullptr, this);
}

void tst_EventManagerForwarding::beautyPreviewByName()
{
    // All five forms are reachable from the UI and each writes a preview.
    QSignalSpy spy(m_manager, &EventManager::beautyPreviewReady);
    const QStringList colours{"#cd8c73"};
    QVERIFY(QMetaObject::invokeMethod(m_manager, "applyBeautyPreviewAsync",
                                      Q_ARG(QString, m_photo), Q_ARG(float, 0.5f)));
    QVERIFY(QMetaObject::invokeMethod(m_manager, "applyBeautyPreviewAsync",
                                      Q_ARG(QString, m_photo), Q_ARG(float, 0.5f),
                                      Q_ARG(QStringList, colours)));
    QVERIFY(QMetaObject::invokeMethod(m_manager, "applyBeautyPreviewAsync",
                                      Q_ARG(QString, m_photo), Q_ARG(float, 0.5f),
                                      Q_ARG(QStringList, colours), Q_ARG(float, 0.4f)));
    QVERIFY(QMetaObject::invokeMethod(m_manager, "applyBeautyPreviewAsync",
                                      Q_ARG(QString, m_photo), Q_ARG(float, 0.5f),
                                      Q_ARG(QStringList, colours), Q_ARG(float, 0.4f),
                                      Q_ARG(float, 0.3f)));
    QVERIFY(QMetaObject::invokeMethod(m_manager, "applyBeautyPreviewAsync",
                                      Q_ARG(QString, m_photo), Q_ARG(float, 0.5f),
                                      Q_ARG(QStringList, colours), Q_ARG(float, 0.4f),
                                      Q_ARG(float, 0.3f), Q_ARG(float, 0.9f)));
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 5, 30000);
    for (const QList<QVariant> &args : std::as_const(spy))
        QVERIFY(QFile::exists(QUrl(args.at(0).toString()).toLocalFile()));
}

void tst_EventManagerForwarding::beautyStripAndColourByName()
{
    QString colour;
    QVERIFY(QMetaObject::invokeMethod(m_manager, "sampleImageColor", Q_RETURN_ARG(QString, colour),
                                      Q_ARG(QString, m_photo), Q_ARG(float, 0.5f),
                                      Q_ARG(float, 0.5f)));
    QCOMPARE(colour, QStringLiteral("#cd8c73"));
    QString strip;
    QVERIFY(QMetaObject::invokeMethod(m_manager, "applyBeautyToStrip",
                                      Q_RETURN_ARG(QString, strip), Q_ARG(QString, m_photo),
                                      Q_ARG(float, 0.5f)));
    QVERIFY2(QFile::exists(strip), qPrintable(strip));
}

void tst_EventManagerForwarding::compositionAnswersComeFromTheManager()
{
    // Requests that cannot start answer at once, through the manager's signals.
    QSignalSpy collage(m_manager, &EventManager::collageReady);
    QSignalSpy preview(m_manager, &EventManager::previewReady);
    QSignalSpy qrLocal(m_manager, &EventManager::qrLocalReady);
    QSignalSpy saved(m_manager, &EventManager::qrCodeSaved);
    QVERIFY(QMetaObject::invokeMethod(m_manager, "processCollageWithTransformsAsync",
                                      Q_ARG(int, 1), Q_ARG(QStringList, QStringList()),
                                      Q_ARG(QVariantList, QVariantList())));
    QVERIFY(QMetaObject::invokeMethod(m_manager, "processCollageNoCutAsync", Q_ARG(int, 1),
                                      Q_ARG(QStringList, QStringList()),
                                      Q_ARG(QVariantList, QVariantList())));
    QVERIFY(QMetaObject::invokeMethod(m_manager, "downloadQrAsync", Q_ARG(QString, QString()),
                                      Q_ARG(QString, QStringLiteral("S-1"))));
    QVERIFY(QMetaObject::invokeMethod(m_manager, "saveQrCode", Q_ARG(QString, QString()),
                                      Q_ARG(QString, QStringLiteral("E"))));
    QCOMPARE(collage.size(), 1);
    QCOMPARE(collage.first().at(0).toString(), QString());
    QCOMPARE(preview.size(), 1);
    QCOMPARE(qrLocal.size(), 1);
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().at(0).toBool(), false);
}

QTEST_GUILESS_MAIN(tst_EventManagerForwarding)
#include "tst_eventmanagerforwarding.moc"
