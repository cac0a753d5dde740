/*
 * Checks how a collage is prepared and run. CollageOperations::prepare turns a CollageInput and a
 * Form into a PreparedCollage, whose ok flag says whether it can be composed; here the NoCut form
 * is also run through to a file. The tests of prepare start from validInput and change the parts
 * they are about, using the layouts and side files that initTestCase wrote. The rest covers the
 * variant table, the path helpers and CompositionJobs, which does its work on another thread and
 * hands the answer back to the thread that started it.
 */
#include "collageoperations.h"
#include "compositionjobs.h"
#include "fixtures.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace fixtures;
using Variant = CollageOperations::Variant;
using Form = CollageOperations::Form;

class tst_CollageOperations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void variantTable_data();
    void variantTable();
    void preparationFailures_data();
    void preparationFailures();
    void preparedValues();
    void sideFilePath_data();
    void sideFilePath();
    void outputNamesNeverClash();
    void jobsAnswerOnTheGuiThread();
    void hostileSideFileIsAnalysedAgain_data();
    void hostileSideFileIsAnalysedAgain();

private:
    // Builds a new value for each call, so a test can spoil its copy without touching another's.
    CollageInput validInput() const;

    // Holds the inputs and also receives output, because a collage without a final folder goes
    // beside its layout.
    QTemporaryDir m_dir;
    QString m_layout;
    // The file name contains a space, which lets preparedValues check that "%20" is decoded.
    QString m_photo;
};

void tst_CollageOperations::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_layout = writeLayout(m_dir.path(), QStringLiteral("strip"), QSize(600, 1800),
                           {QRect(50, 50, 500, 700), QRect(50, 900, 500, 700)});
    // An empty window list still writes a side file, one whose slots array is empty.
    writeLayout(m_dir.path(), QStringLiteral("noslots"), QSize(600, 1800), {});
    writeLayout(m_dir.path(), QStringLiteral("noside"), QSize(600, 1800), {QRect(50, 50, 500, 700)},
                false);
    QFile broken(m_dir.filePath(QStringLiteral("broken.json")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("{ not json");
    broken.close();
    // The side file is found by the layout's base name, so this copy pairs a good picture with the
    // unreadable broken.json.
    QFile::copy(m_layout, m_dir.filePath(QStringLiteral("broken.png")));
    m_photo = writeSolid(m_dir.path(), QStringLiteral("my photo.png"), QSize(40, 30), Qt::red);
}

CollageInput tst_CollageOperations::validInput() const
{
    CollageInput input;
    input.eventExists = true;
    input.eventId = 3;
    input.selectedLayout = m_layout;
    // One photo for each of the two windows in the layout. finalPath stays unset, and
    // preparedValues relies on that.
    input.photoPaths = {m_photo, m_photo};
    return input;
}

// The rows fix the order of the decisions: cutting first, then the printer family, then the shape
// of the layout.
void tst_CollageOperations::variantTable_data()
{
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("qw410");
    QTest::addColumn<bool>("thin");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<QString>("label");

    QTest::newRow("cut QW410 wins over wide") << true << true << false << true << Variant::CutQw410
                                              << QStringLiteral("(15x10 QW410 cut)");
    QTest::newRow("cut wide") << true << false << false << true << Variant::CutHorizontal
                              << QStringLiteral("(15x10 RX1 horizontal cut)");
    QTest::newRow("cut portrait") << true << false << true << false << Variant::CutVertical
                                  << QStringLiteral("(4x6 RX1 vertical cut)");
    // This variant differs from Normal although the label is the same, so the label cannot be used
    // to tell them apart.
    QTest::newRow("QW410 thin, no cut")
        << false << true << true << false << Variant::Qw410Thin << QStringLiteral("(normal)");
    QTest::newRow("QW410 not thin, no cut")
        << false << true << false << false << Variant::Normal << QStringLiteral("(normal)");
    // Width makes no difference unless the sheet is cut.
    QTest::newRow("no cut, wide") << false << false << false << true << Variant::Normal
                                  << QStringLiteral("(normal)");
}

void tst_CollageOperations::variantTable()
{
    QFETCH(bool, cut);
    QFETCH(bool, qw410);
    QFETCH(bool, thin);
    QFETCH(bool, wide);
    QFETCH(Variant, variant);
    QFETCH(QString, label);
    // An empty flag set stands for a printer outside the QW410 family.
    const PrinterFamily::Families families = qw410 ? PrinterFamily::Qw410
                                                   : PrinterFamily::Families();
    QCOMPARE(CollageOperations::chooseVariant(cut, families, thin, wide), variant);
    QCOMPARE(CollageOperations::variantLabel(variant), label);
}

// The problem column is a keyword that preparationFailures turns into one spoiled input. The form
// column matters because the same problem is worded differently for different forms, and those
// wordings are what is checked.
void tst_CollageOperations::preparationFailures_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("warning");

    QTest::newRow("empty photo list") << "photos" << Form::Plain << "Empty photo list";
    // The input still names a layout here, but an event that does not exist is reported as having
    // none. The 3 is the event id from validInput.
    QTest::newRow("no event") << "event" << Form::Plain
                              << "EventManager: No layout selected for event 3";
    QTest::newRow("no layout, async") << "layout" << Form::Async << "No layout for event 3";
    QTest::newRow("no layout, no cut")
        << "layout" << Form::NoCut << "processCollageNoCut: No layout for event 3";
    QTest::newRow("no side file") << "side" << Form::WithTransforms
                                  << "EventManager: Could not open layout metadata";
    QTest::newRow("no side file, async") << "side" << Form::Async << "Cannot open layout JSON:";
    QTest::newRow("no side file, no cut async")
        << "side" << Form::NoCutAsync << "processCollageNoCut: Cannot open JSON";
    QTest::newRow("side file without slots")
        << "slots" << Form::Plain << "EventManager: Layout has no slots";
    // Text that does not parse ends as "no slots", the same as an empty list, and not as a file
    // that cannot be opened.
    QTest::newRow("side file that does not parse")
        << "broken" << Form::Async << "EventManager: Layout has no slots";
}

void tst_CollageOperations::preparationFailures()
{
    QFETCH(QString, problem);
    QFETCH(Form, form);
    QFETCH(QString, warning);
    CollageInput input = validInput();
    if (problem == QLatin1String("photos"))
        input.photoPaths.clear();
    else if (problem == QLatin1String("event"))
        input.eventExists = false;
    else if (problem == QLatin1String("layout"))
        input.selectedLayout.clear();
    else if (problem == QLatin1String("side"))
        input.selectedLayout = m_dir.filePath(QStringLiteral("noside.png"));
    else if (problem == QLatin1String("slots"))
        input.selectedLayout = m_dir.filePath(QStringLiteral("noslots.png"));
    else
        input.selectedLayout = m_dir.filePath(QStringLiteral("broken.png"));
    // Has to be registered before prepare runs, and the test fails if the message never comes. The
    // text is escaped to match literally, and it may be just a part of the logged line.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    const PreparedCollage collage = CollageOperations::prepare(input, form);
    QVERIFY(!collage.ok);
}

void tst_CollageOperations::preparedValues()
{
    CollageInput input = validInput();
    input.selectedLayout = QStringLiteral("file://") + m_layout;
    // Covers an upper-case scheme, a percent-encoded space and an empty entry. The empty one must
    // stay in the list, or the photos after it would move to the wrong window.
    input.photoPaths = {QStringLiteral("FILE://") + QString(m_photo).replace(' ', "%20"),
                        QString()};
    input.autoCut = true;
    input.printerCutMode = false; // the printer does not cut: no cut sheet
    input.printerName = QStringLiteral("DNP qw-410");
    PreparedCollage collage = CollageOperations::prepare(input, Form::WithTransforms);
    QVERIFY(collage.ok);
    QCOMPARE(collage.photos, QStringList({m_photo, QString()}));
    QCOMPARE(collage.layoutPath, m_layout);
    QCOMPARE(collage.slotList.size(), 2);
    QVERIFY(!collage.cut);
    QVERIFY(collage.families == PrinterFamily::Qw410); // the family name in any case
    QVERIFY(collage.thin);                             // 600 / 1800 = 0.33
    QVERIFY(!collage.wide);
    // Without a final folder the collage goes beside the layout.
    QCOMPARE(QFileInfo(collage.outputPath).absolutePath(), m_dir.path());
    QVERIFY(QFileInfo(collage.outputPath).fileName().startsWith(QLatin1String("collage_")));

    // Nothing has created this folder yet, so the file found at the end also shows that it gets
    // made on the way.
    input.finalPath = m_dir.filePath(QStringLiteral("Final"));
    // The form decides the file name: NoCut gives "preview_" where the earlier form gave
    // "collage_".
    collage = CollageOperations::prepare(input, Form::NoCut);
    QVERIFY(collage.ok);
    QCOMPARE(QFileInfo(collage.outputPath).absolutePath(), input.finalPath);
    QVERIFY(QFileInfo(collage.outputPath).fileName().startsWith(QLatin1String("preview_")));
    QVERIFY(CollageOperations::runNoCut(collage));
    QVERIFY(QFileInfo::exists(collage.outputPath));
}

void tst_CollageOperations::sideFilePath_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("side");
    QTest::newRow("png") << "/a/b/frame.png"
                         << "/a/b/frame.json";
    // Only the last extension is replaced, so "frame.v2.png" keeps its ".v2".
    QTest::newRow("two dots") << "/a/b/frame.v2.png"
                              << "/a/b/frame.v2.json";
    QTest::newRow("no dot") << "/a/b/frame"
                            << "/a/b/frame.json";
}

void tst_CollageOperations::sideFilePath()
{
    QFETCH(QString, layout);
    QFETCH(QString, side);
    QCOMPARE(CollageOperations::sideFilePath(layout), side);
}

void tst_CollageOperations::outputNamesNeverClash()
{
    QSet<QString> names;
    // The calls follow each other so quickly that several can share one time stamp, and the test
    // itself creates none of the files in between. The names still have to differ.
    for (int i = 0; i < 50; ++i)
        names.insert(CollageOperations::reserveOutputPath(m_dir.path(), QStringLiteral("c")));
    QCOMPARE(names.size(), 50);
    // The last number is optional: both "c_12345678_123456_123.jpg" and
    // "c_12345678_123456_123_2.jpg" match.
    const QRegularExpression form(QStringLiteral("/c_\\d{8}_\\d{6}_\\d{3}(_\\d+)?\\.jpg$"));
    for (const QString &name : std::as_const(names))
        QVERIFY2(form.match(name).hasMatch(), qPrintable(name));
}

void tst_CollageOperations::jobsAnswerOnTheGuiThread()
{
    QThread *gui = QThread::currentThread();
    QList<QThread *> workers;
    QList<QThread *> answers;
    {
        CompositionJobs jobs;
        for (int i = 0; i < 3; ++i)
            jobs.start<QThread *>([]() { return QThread::currentThread(); },
                                  [&](QThread *worker) {
                                      workers.append(worker);
                                      // Appended after the worker, so three answers mean three
                                      // workers as well. The lists need no lock, as the answers
                                      // all run on this thread, which the checks below confirm.
                                      answers.append(QThread::currentThread());
                                  });
        QTRY_COMPARE(answers.size(), 3);
        QCOMPARE(jobs.pendingCount(), 0);
    }
    for (QThread *t : std::as_const(answers))
        QCOMPARE(t, gui);
    for (QThread *t : std::as_const(workers))
        QVERIFY(t != gui);

    // Destroying the runner waits for a running job and drops its answer.
    bool answered = false;
    // Atomic, because the worker writes it and this thread reads it.
    QAtomicInt finished = 0;
    {
        CompositionJobs jobs;
        jobs.start<int>(
            [&finished]() {
                // Keeps the job busy while the scope below ends, so the destructor really has
                // something to wait for.
                QThread::msleep(100);
                finished = 1;
                return 1;
            },
            [&answered](int) { answered = true; });
    }
    // Would still be 0 if the destructor had returned before the job was done.
    QCOMPARE(finished.loadRelaxed(), 1);
    // Gives an answer that was queued by mistake the chance to be delivered before the check.
    QCoreApplication::processEvents();
    QVERIFY(!answered);
}

void tst_CollageOperations::hostileSideFileIsAnalysedAgain_data()
{
    QTest::addColumn<QJsonObject>("slot");
    QTest::newRow("largest int size")
        << QJsonObject{{"x", 0}, {"y", 0}, {"width", 2147483647}, {"height", 2147483647}};
    // The right edge would be 2147483600 + 500 = 2147484100, above the largest int, 2147483647.
    QTest::newRow("x near the int limit")
        << QJsonObject{{"x", 2147483600}, {"y", 0}, {"width", 500}, {"height", 700}};
}

void tst_CollageOperations::hostileSideFileIsAnalysedAgain()
{
    // Composition takes the frame's real window, never a size or place the picture
    // cannot hold (which would ask the scaler for gigabytes or overflow a rectangle).
    QFETCH(QJsonObject, slot);
    // The directory is shared by the rows, so each takes its own name, such as
    // "hostile_x_near_the_int_limit".
    const QString name =
        QStringLiteral("hostile_%1").arg(QTest::currentDataTag()).replace(' ', '_');
    const QString layout = writeLayout(m_dir.path(), name, QSize(600, 1800),
                                       {QRect(50, 50, 500, 700)});
    QFile side(m_dir.filePath(name + ".json"));
    // Replaces the correct side file that writeLayout has just written; the picture keeps its real
    // window.
    QVERIFY(side.open(QIODevice::WriteOnly | QIODevice::Truncate));
    side.write(
        QJsonDocument(QJsonObject{{"width", 600}, {"height", 1800}, {"slots", QJsonArray{slot}}})
            .toJson());
    side.close();
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("Layout side file refused: .*" + name + ".json"));
    CollageInput input = validInput();
    input.selectedLayout = layout;
    input.photoPaths = {m_photo};
    input.finalPath = m_dir.filePath(QStringLiteral("Final_") + name);
    const PreparedCollage collage = CollageOperations::prepare(input, Form::NoCut);
    // Unlike the side file that does not parse, a refused one does not end the preparation: the
    // slots come from the picture instead.
    QVERIFY(collage.ok);
    QCOMPARE(collage.slotList.size(), 1);
    const QVariantMap found = collage.slotList.first().toMap();
    // The window found must equal the drawn one to the pixel.
    QCOMPARE(QRect(found.value("x").toInt(), found.value("y").toInt(), found.value("width").toInt(),
                   found.value("height").toInt()),
             QRect(50, 50, 500, 700));
    QVERIFY(CollageOperations::runNoCut(collage));
    QVERIFY(!QImage(collage.outputPath).isNull());
}

// Supplies the application object, and its main thread is the one jobsAnswerOnTheGuiThread
// compares against.
QTEST_MAIN(tst_CollageOperations)
#include "tst_collageoperations.moc"
