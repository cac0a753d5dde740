/*
 * Tries the graphics system for real and names the back-end to use, answering "software" at every
 * step that fails. One of two probes is compiled: on Windows it creates a Direct3D 11 device and
 * looks at its feature level, elsewhere it makes an OpenGL context current and judges the renderer
 * string that context reports.
 */
#include "renderingprobe.h"

#include <QStringList>

bool isHardwareOpenGLRenderer(const QString &renderer)
{
    // Mesa names its CPU rasterisers in the renderer string, e.g.
    // "llvmpipe (LLVM 15.0.6, 256 bits)" or "softpipe"; "swrast" is the
    // classic one and the name of the DRI driver they load through.
    static const QStringList cpuRasterisers = {QStringLiteral("llvmpipe"),
                                               QStringLiteral("softpipe"),
                                               QStringLiteral("swrast")};
    const QString name = renderer.trimmed();
    if (name.isEmpty())
        return false;
    for (const QString &cpu : cpuRasterisers) {
        // Looks for the name inside the string because version text may follow it: "llvmpipe (LLVM
        // 15.0.6, 256 bits)" gives false.
        if (name.contains(cpu, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

#ifdef Q_OS_WIN
#include <QLibrary>
#include <d3d11.h>

QString probeRenderingBackend(QString *renderer)
{
    // Cleared first so that every early return leaves it empty; on this platform it is not filled
    // later.
    if (renderer)
        renderer->clear();
    using CreateDevice = HRESULT(WINAPI *)(IDXGIAdapter *, D3D_DRIVER_TYPE, HMODULE, UINT,
                                           const D3D_FEATURE_LEVEL *, UINT, UINT, ID3D11Device **,
                                           D3D_FEATURE_LEVEL *, ID3D11DeviceContext **);
    QLibrary library(QStringLiteral("d3d11"));
    auto create = reinterpret_cast<CreateDevice>(library.resolve("D3D11CreateDevice"));
    if (!create)
        return QStringLiteral("software");
    ID3D11Device *device = nullptr;
    ID3D11DeviceContext *context = nullptr;
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL(0);
    // With no list of levels passed, creation can succeed below 11_0, so the level reached is
    // checked as well.
    const HRESULT result = create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, 7,
                                  &device, &level, &context);
    if (device)
        device->Release();
    if (context)
        context->Release();
    // Level 11_0 is 0xB000 and 10_1 is 0xA100, so this bound lets in 11_0 and higher.
    return SUCCEEDED(result) && level > 0xAFFF ? QStringLiteral("d3d11")
                                               : QStringLiteral("software");
}
#else
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

QString probeRenderingBackend(QString *renderer)
{
    if (renderer)
        renderer->clear();
    const QString software = QStringLiteral("software");
    // Contexts and surfaces need the platform plugin, which the application
    // object loads.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return software;
    QOpenGLContext context;
    if (!context.create())
        return software;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return software;
    // glGetString needs the context current, so the name is read and copied before doneCurrent().
    const auto *name =
        reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    const QString rendererName = name ? QString::fromUtf8(name) : QString();
    context.doneCurrent();
    // Handed out even when the answer is "software", so the caller can see which renderer was
    // turned down.
    if (renderer)
        *renderer = rendererName;
    return isHardwareOpenGLRenderer(rendererName) ? QStringLiteral("opengl") : software;
}
#endif
