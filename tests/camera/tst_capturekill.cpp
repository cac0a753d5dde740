// Captures with mirror mode on while the program is killed at random moments: every
// picture the booth kept (each reported capture and every session-named file in the
// folder) must still be a whole picture afterwards. Mirror mode rewrites each capture
// after its download, so a write in place would leave a guest's original cut short.

#include "apppaths.h"
#include "cameracontroller.h"
#include "simcamera.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// Large enough that rewriting one capture takes a good share of a capture's time.
constexpr int kWidth = 3000;
constexpr int kHeight = 2000;

SimCamera::Settings captureSettings()
{
    SimCamera::Settings settings;
    settings.captureDelayMs = 20;
    settings.captureWidth = kWidth;
    settings.captureHeight = kHeight;
    return settings;
}

// Child mode: connects to the simulated camera, then takes one picture after another
// with mirror mode on, printing each reported file until it is killed.
int captureChild(const QString &folder)
{
    QSettings(AppPaths::settingsOrganization(), AppPaths::settingsApplication()).clear();
    SimCamera::configure(captureSettings());
    CameraController controller;
    controller.setMirrorMode(true);
    controller.setSessionStoragePath(folder);
    controller.setCurrentSessionId(QStringLiteral("KILL"));
    QObject::connect(&controller, &CameraController::imageCaptured, [&](const QString &path) {
        std::printf("captured %s\n", qPrintable(path));
        std::fflush(stdout);
        controller.takePicture();
    });
    QObject::connect(&controller, &CameraController::error, [&](const QString &message) {
        std::printf("error %s\n", qPrintable(message));
        std::fflush(stdout);
    });
    QObject::connect(&controller, &CameraController::connectFinished, [&](bool ok) {
        if (!ok)
            QCoreApplication::exit(2);
        std::printf("connected\n");
        std::fflush(stdout);
        controller.takePicture();
    });
    controller.connectAsync();
    return QCoreApplication::exec();
}

// A kept JPEG is whole: it decodes at the camera's size and ends with its end marker
// (a cut JPEG still decodes, grey below the cut).
QString wholePictureProblem(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be opened");
    const QByteArray bytes = file.readAll();
    if (!bytes.endsWith("\xFF\xD9"))
        return QStringLiteral("cut short at %1 bytes").arg(bytes.size());
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.size() != QSize(kWidth, kHeight))
        return QStringLiteral("does not decode: ") + reader.errorString();
    return QString();
}

} // namespace

class TestCaptureKill : public QObject
{
    Q_OBJECT

private slots:
    void killDuringMirroredCaptures();
};

void TestCaptureKill::killDuringMirroredCaptures()
{
    // CI runs a few rounds; BOOTH_KILL_ROUNDS=100 runs a storm by hand.
    const int rounds = qEnvironmentVariableIntValue("BOOTH_KILL_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("BOOTH_KILL_ROUNDS")
                           : 4;
    QRandomGenerator random(QRandomGenerator::global()->generate());
    int reported = 0;
    int kept = 0;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Event/Originals"));
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_LOGGING_RULES", "*.debug=false");
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {"--capture-child", folder});
        QVERIFY(child.waitForStarted());
        QStringList captured;
        QElapsedTimer clock;
        clock.start();
        qint64 previousAt = 0;
        qint64 cycleMs = 0;
        const int killAfter = random.bounded(2, 4);
        while (captured.size() < killAfter && child.state() == QProcess::Running) {
            QVERIFY2(child.waitForReadyRead(30000), "the child stopped reporting");
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                if (line.startsWith("captured ")) {
                    captured << QString::fromLocal8Bit(line.mid(9));
                    cycleMs = clock.elapsed() - previousAt;
                    previousAt = clock.elapsed();
                }
            }
        }
        // Anywhere in the next capture (as long as the last one took): its download,
        // rename or mirror write.
        QThread::msleep(ulong(random.bounded(qMax<qint64>(cycleMs, 50) * 5 / 4)));
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(5000);
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("captured "))
                captured << QString::fromLocal8Bit(line.mid(9));
        }
        QStringList keptFiles = captured;
        const QStringList named = QDir(folder).entryList({"KILL_photo_*.jpg"}, QDir::Files);
        for (const QString &name : named) {
            if (!keptFiles.contains(QDir(folder).filePath(name)))
                keptFiles << QDir(folder).filePath(name);
        }
        for (const QString &path : qAsConst(keptFiles)) {
            const QString problem = wholePictureProblem(path);
            QVERIFY2(problem.isEmpty(),
                     qPrintable(QStringLiteral("round %1: %2 %3").arg(round).arg(path, problem)));
        }
        reported += captured.size();
        kept += keptFiles.size();
    }
    qInfo("%d kills: %d captures reported, %d kept pictures checked, all whole", rounds, reported,
          kept);
}

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--capture-child") == 0) {
        QGuiApplication app(argc, argv);
        return captureChild(QString::fromLocal8Bit(argv[2]));
    }
    QGuiApplication app(argc, argv);
    TestCaptureKill test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_capturekill.moc"
