#include "renderingprobe.h"

#include <QTest>

// Which OpenGL renderer strings count as a GPU: on a machine without one Mesa
// still creates a context, drawn by the CPU, and Qt Quick's software
// adaptation is then the faster choice.
class tst_RenderingProbe : public QObject
{
    Q_OBJECT

private slots:
    void hardwareRenderer_data();
    void hardwareRenderer();
    void probeWithoutApplication();
};

void tst_RenderingProbe::hardwareRenderer_data()
{
    QTest::addColumn<QString>("renderer");
    QTest::addColumn<bool>("hardware");
    QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << false;
    QTest::newRow("llvmpipe upper case") << "LLVMPIPE (LLVM 11.0.1, 128 bits)" << false;
    QTest::newRow("softpipe") << "softpipe" << false;
    QTest::newRow("swrast") << "Mesa swrast" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks") << "   " << false;
    QTest::newRow("intel") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << true;
    QTest::newRow("amd") << "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)"
                         << true;
    QTest::newRow("nvidia") << "NVIDIA GeForce GTX 1650/PCIe/SSE2" << true;
    QTest::newRow("raspberry") << "V3D 4.2" << true;
}

void tst_RenderingProbe::hardwareRenderer()
{
    QFETCH(QString, renderer);
    QFETCH(bool, hardware);
    QCOMPARE(isHardwareOpenGLRenderer(renderer), hardware);
}

// Before the application object there is no platform to make a context on:
// the answer is the safe one.
void tst_RenderingProbe::probeWithoutApplication()
{
#ifndef Q_OS_WIN
    QString renderer = QStringLiteral("stale");
    QCOMPARE(probeRenderingBackend(&renderer), QStringLiteral("software"));
    QVERIFY(renderer.isEmpty());
#endif
}

QTEST_APPLESS_MAIN(tst_RenderingProbe)
#include "tst_renderingprobe.moc"
