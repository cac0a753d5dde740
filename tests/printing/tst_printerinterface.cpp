// The printer manager as the UI sees it: properties, signals and invokable
// operations in their published order, called from a QML context.

#include "printerconfig.h"
#include "printermanager.h"
#include "printtestsupport.h"
#include "simulatedspooler.h"

#include <QMetaMethod>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Pins the interface that PrinterManager offers to QML. One test walks the static meta-object and
// compares property names and method signatures with a fixed list, so a renamed, added or moved
// member shows up. The other puts a manager, a configuration and an image path into a QML context
// and evaluates expressions against them, with a simulated spooler taking the place of the print
// queue. Before either runs, an environment variable sends the status library lookup to a path in
// a temporary folder where no such library exists.
class TestPrinterInterface : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void metaObjectOrder();
    void callableFromQml();

private:
    QTemporaryDir m_dir;
};

void TestPrinterInterface::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set before a manager is built. Nothing here creates the folder "none", so the manager
    // reports a missing library, which callableFromQml() expects as its status text.
    qputenv("BOOTH_PRINTER_STATUS_LIBRARY", m_dir.filePath("none/CyStat64").toLocal8Bit());
}

void TestPrinterInterface::metaObjectOrder()
{
    const QMetaObject &meta = PrinterManager::staticMetaObject;
    // The offset skips what QObject itself declares, leaving PrinterManager's own members.
    QCOMPARE(meta.propertyCount() - meta.propertyOffset(), 4);
    QCOMPARE(QByteArray(meta.property(meta.propertyOffset()).name()), QByteArray("status"));
    QCOMPARE(QByteArray(meta.property(meta.propertyOffset() + 1).name()),
             QByteArray("isConnected"));
    QCOMPARE(QByteArray(meta.property(meta.propertyOffset() + 2).name()),
             QByteArray("failedPrintNotice"));
    QCOMPARE(QByteArray(meta.property(meta.propertyOffset() + 3).name()),
             QByteArray("failedPrintNotices"));

    // Signals come first because moc numbers them before slots and invokable methods. A default
    // argument adds a second, shorter entry straight after the full one, as for autoFindAndPrint()
    // with five and four parameters. A new member must be entered here at the place where it is
    // declared within its group.
    const QList<QByteArray> expected = {
        "statusChanged(QString)",
        "printFinished(bool,QString)",
        "connectionChanged(bool)",
        "errorOccurred(QString)",
        "printerListReady(QStringList)",
        "printerSwitchStarted()",
        "printerSwitchFinished(bool,QString)",
        "reconnectStarted()",
        "reconnectFinished(bool,QString)",
        "autoPrintScanStarted()",
        "autoPrintScanProgress(QString)",
        "autoPrintScanFinished(bool,QString)",
        "printJobFinished(int,bool,QString)",
        "followedPrintFinished(int,bool,QString)",
        "printCounted(int,int,bool)",
        "failedPrintNoticeChanged()",
        "sheetFilesWritten(QString)",
        "printImage(QString,int,QString)",
        "printImageWithSettings(QString,int,QString,int,bool,bool,QString)",
        "printImageWithSettings(QString,int,QString,int,bool,bool)",
        "printImageWithSettingsAndRotation(QString,int,QString,int,bool,bool,int)",
        "browseForImage()",
        "rotateAndSaveImage(QString,int,QString)",
        "rotateAndSaveImage(QString,int)",
        "checkStatus()",
        "getStatusString()",
        "getFirmwareVersion()",
        "getSerialNumber()",
        "getSensorInfo()",
        "getColorDataVersion()",
        "getColorDataChecksum()",
        "getMediaCode()",
        "getMediaCounter()",
        "getMediaLotNo()",
        "getMediaColorOffset()",
        "getMediaIdSetInfo()",
        "getInitialMediaCount()",
        "getMediaCountOffset()",
        "getCounterL()",
        "getCounterA()",
        "getCounterB()",
        "getCounterP()",
        "getCounterM()",
        "getCounterMatte()",
        "clearCounterA()",
        "clearCounterB()",
        "clearCounterM()",
        "setCounterP(int)",
        "getRemainingPrintQuantity()",
        "getFreeBufferCount()",
        "getResolutionH()",
        "getResolutionV()",
        "setCutterMode(int)",
        "setUSBSerialEnable(bool)",
        "getUSBSerialEnable()",
        "initializePort(QString)",
        "reconnect()",
        "switchPrinterAsync(QString)",
        "refreshPrinterListAsync()",
        "autoFindAndPrint(QString,int,bool,int,int)",
        "autoFindAndPrint(QString,int,bool,int)",
        "getAvailablePrinters()",
        "printImageWithDevmode(QString,PrinterConfig*)",
        "saveToPrintoutFolder(QString,int)",
        "followPrint(int,QVariantMap)",
        "clearFailedPrintNotice()",
        "pagesPrinted(int)",
        "dismissFailedPrintNotice(int,QString)"};
    // Compared first, so that an extra method fails the test and the loop does not read beyond the
    // meta-object's methods.
    QCOMPARE(meta.methodCount() - meta.methodOffset(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(meta.method(meta.methodOffset() + i).methodSignature(), expected.at(i));
}

void TestPrinterInterface::callableFromQml()
{
    // The test keeps its own share of the spooler to read the documents after printing.
    auto spooler = std::make_shared<SimulatedSpooler>(m_dir.filePath("spool"));
    PrinterManager manager(spooler);
    PrinterConfig config;
    config.setPrintCopies(2);
    manager.setPrinterConfig(&config);
    const QString sheet = m_dir.filePath("sheet.png");
    QVERIFY(makeTestSheet(300, 450).save(sheet));

    // Created after the objects it exposes and so destroyed before them; context properties do not
    // take ownership.
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("printerManager", &manager);
    engine.rootContext()->setContextProperty("printerConfig", &config);
    engine.rootContext()->setContextProperty("sheet", sheet);
    QSignalSpy printed(&manager, &PrinterManager::printFinished);

    QQmlExpression status(engine.rootContext(), nullptr, "printerManager.status");
    QCOMPARE(status.evaluate().toString(), QStringLiteral("Error: SDK DLL Missing"));
    // The configuration crosses into C++ as a PrinterConfig pointer, which is the part of the
    // signature that QML has to be able to convert.
    QQmlExpression devmode(engine.rootContext(), nullptr,
                           "printerManager.printImageWithDevmode(sheet, printerConfig)");
    QCOMPARE(devmode.evaluate().toBool(), true);
    // No wait is needed: the copies are printed and reported before evaluate() returns.
    QCOMPARE(printed.last().at(1).toString(), QStringLiteral("Printed 2 copies"));
    QCOMPARE(spooler->documents().size(), 2);

    // Called without a collage path, so the result lands in the temporary folder and comes back as
    // a file URL.
    QQmlExpression rotate(engine.rootContext(), nullptr,
                          "printerManager.rotateAndSaveImage(sheet, 90)");
    const QString url = rotate.evaluate().toString();
    QVERIFY(url.startsWith("file:"));
    QVERIFY(QUrl(url).toLocalFile().startsWith(
        QStandardPaths::writableLocation(QStandardPaths::TempLocation)));
}

QTEST_MAIN(TestPrinterInterface)
#include "tst_printerinterface.moc"
