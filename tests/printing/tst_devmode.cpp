// The driver record: finding the private cut word, writing cut and
// orientation, and the page each simulated driver family makes of it.

#include "devmode.h"
#include "printermanager.h"

#include <QTest>

// Builds raw driver records in memory, lets PrinterManager's static functions change them in
// place, and reads them back through DevMode to see that the intended fields changed. The cut
// cases use synthetic records whose signature position is known, so the cut word can be worked out
// by hand. The other tests start from DriverModel's default record; the last one writes
// resolution, orientation and cut first and then has pageFor() turn the bytes into a page.
class TestDevMode : public QObject
{
    Q_OBJECT

private slots:
    void cutWord_data();
    void cutWord();
    void orientationKeepsOtherFields();
    void driverPage_data();
    void driverPage();
};

namespace {
// Fills the record with 0x5a so that an untouched word reads 0x5a5a5a5a, which is neither 0 nor 1,
// and a stray write shows up. A negative signatureWord leaves the signature out, and extraBytes
// adds a tail after the last whole word.
QByteArray recordWithSignatureAt(int words, int signatureWord, int extraBytes = 0)
{
    QByteArray record(words * 4 + extraBytes, '\x5a');
    if (signatureWord >= 0)
        DevMode::write32(record, signatureWord * 4, DevMode::kSignature);
    return record;
}
} // namespace

void TestDevMode::cutWord_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("written");
    QTest::addColumn<int>("word");

    // The cut word sits 29 words after the signature: word 0 gives 29, 56 gives 85 and 3 gives 32.
    QTest::newRow("signature first: word 29") << recordWithSignatureAt(40, 0) << true << true << 29;
    QTest::newRow("cut off writes 0") << recordWithSignatureAt(40, 0) << false << true << 29;
    QTest::newRow("private part") << recordWithSignatureAt(120, 56) << true << true << 85;
    QTest::newRow("in public part too") << recordWithSignatureAt(120, 3) << true << true << 32;
    // Word 30 + 29 is 59, the last of 60 words; a signature at 31 would need word 60 and is
    // refused.
    QTest::newRow("cut word just inside") << recordWithSignatureAt(60, 30) << true << true << 59;
    QTest::newRow("cut word past the end") << recordWithSignatureAt(60, 31) << true << false << -1;
    // Three more bytes make 243, yet word 60 would need bytes 240 to 243, one more than there are.
    QTest::newRow("trailing bytes not counted")
        << recordWithSignatureAt(60, 31, 3) << true << false << -1;
    QTest::newRow("no signature") << recordWithSignatureAt(60, -1) << true << false << -1;
    QTest::newRow("three bytes") << QByteArray(3, '\0') << true << false << -1;
}

void TestDevMode::cutWord()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, cut);
    QFETCH(bool, written);
    QFETCH(int, word);

    // This copy shares its data until record.data() detaches record, so it keeps the old bytes for
    // both comparisons below.
    const QByteArray before = record;
    QCOMPARE(PrinterManager::modifyDevmodeCut(record.data(), record.size(), cut), written);
    if (!written) {
        QCOMPARE(record, before);
        return;
    }
    QCOMPARE(DevMode::read32(record, word * 4), quint32(cut ? 1 : 0));
    // Nothing but that one word changed.
    for (int i = 0; i < record.size(); ++i) {
        if (i / 4 != word)
            QCOMPARE(record.at(i), before.at(i));
    }
}

void TestDevMode::orientationKeepsOtherFields()
{
    QByteArray record = DriverModel(QStringLiteral("DS-RX1")).defaultRecord();
    // Bit 0 starts clear and the orientation starts as landscape, so the portrait call below has
    // to change both: 0x2400 becomes 0x2401 and 2 becomes 1.
    DevMode::write32(record, DevMode::kOffsetFields, 0x2400);
    DevMode::write16(record, DevMode::kOffsetOrientation, DevMode::kLandscape);
    QVERIFY(PrinterManager::modifyDevmodeOrientation(record.data(), record.size(), false));
    QCOMPARE(DevMode::read32(record, DevMode::kOffsetFields), quint32(0x2401));
    QCOMPARE(DevMode::read16(record, DevMode::kOffsetOrientation), quint16(1));
    QVERIFY(PrinterManager::modifyDevmodeOrientation(record.data(), record.size(), true));
    QCOMPARE(DevMode::read16(record, DevMode::kOffsetOrientation), quint16(2));
    // The bytes as the driver reads them: dmFields at 72, dmOrientation at 76.
    QCOMPARE(quint8(record.at(72)), quint8(0x01));
    QCOMPARE(quint8(record.at(73)), quint8(0x24));
    QCOMPARE(quint8(record.at(76)), quint8(0x02));
    QCOMPARE(quint8(record.at(77)), quint8(0x00));
    // A buffer too short for the public fields is left alone.
    QByteArray tiny(8, '\0');
    QVERIFY(!PrinterManager::modifyDevmodeOrientation(tiny.data(), tiny.size(), true));
    QCOMPARE(tiny, QByteArray(8, '\0'));
}

void TestDevMode::driverPage_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QSize>("canvas");

    // RX1/620S drivers are inverted: their landscape setting is a portrait page.
    QTest::newRow("RX1 landscape setting") << "DS-RX1" << true << 300 << QSize(1200, 1800);
    QTest::newRow("RX1 portrait setting") << "DS-RX1" << false << 300 << QSize(1800, 1200);
    // The canvas is 4 by 6 inches times the resolution: 300 dpi gives 1200 by 1800 pixels, 600 dpi
    // gives 2400 by 3600.
    QTest::newRow("620 at 600 dpi") << "DS620" << true << 600 << QSize(2400, 3600);
    QTest::newRow("QW410 landscape") << "DNP QW-410" << true << 300 << QSize(1800, 1200);
    QTest::newRow("QW410 portrait") << "qw410" << false << 300 << QSize(1200, 1800);
    QTest::newRow("L8050 portrait") << "EPSON L8050 Series" << false << 600 << QSize(2400, 3600);
    QTest::newRow("L8050 landscape") << "L-8050" << true << 300 << QSize(1800, 1200);
}

void TestDevMode::driverPage()
{
    QFETCH(QString, printer);
    QFETCH(bool, landscape);
    QFETCH(int, dpi);
    QFETCH(QSize, canvas);

    const DriverModel model(printer);
    QByteArray record = model.defaultRecord();
    // The default record starts with cut at 0, so the 1 found on the page at the end must come
    // from modifyDevmodeCut().
    QCOMPARE(DevMode::cutWord(record), 0);
    DevMode::write32(record, DevMode::kOffsetFields,
                     DevMode::read32(record, DevMode::kOffsetFields) | 0x2400);
    DevMode::write16(record, DevMode::kOffsetYResolution, quint16(dpi));
    QVERIFY(PrinterManager::modifyDevmodeOrientation(record.data(), record.size(), landscape));
    QVERIFY(PrinterManager::modifyDevmodeCut(record.data(), record.size(), true));
    const DriverPage page = model.pageFor(record);
    QCOMPARE(page.canvas, canvas);
    QCOMPARE(page.dpi, dpi);
    QCOMPARE(page.cut, 1);
    // This is the setting as written, not the shape of the page: DS-RX1 with landscape set still
    // has a 1200 by 1800 canvas.
    QCOMPARE(page.landscapeSetting, landscape);
}

QTEST_GUILESS_MAIN(TestDevMode)
#include "tst_devmode.moc"
