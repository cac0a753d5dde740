/*
 * Settles the scene-graph back-end through process environment variables and names the graphics
 * API a window ended up with. The choice has to be made before the first window, since Qt reads
 * these settings when it sets up the scene graph. The name is asked of a window afterwards and
 * tells what is in force, which can differ from the choice. The two functions share no state.
 */
#include "renderingbackend.h"

#include "renderingprobe.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

QString selectRenderingBackend(QString *renderer)
{
    if (renderer)
        renderer->clear();
    QString backend = qEnvironmentVariable("QSG_RHI_BACKEND");
    // Unset and empty count alike; with a value set the probe is skipped and `renderer` stays
    // empty.
    if (backend.isEmpty())
        backend = probeRenderingBackend(renderer);
    const QString quickBackend = qEnvironmentVariable("QT_QUICK_BACKEND");
    if (!quickBackend.isEmpty()) {
        // The operator's adaptation is the one in force.
        const bool software = quickBackend == QLatin1String("software")
                              || quickBackend == QLatin1String("sw");
        return software ? QStringLiteral("software") : backend;
    }
    if (backend == QLatin1String("software")) {
        // Qt ignores "software" in QSG_RHI_BACKEND and would render through
        // OpenGL, on a machine without a GPU in a CPU rasteriser.
        qunsetenv("QSG_RHI_BACKEND");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    } else {
        // A value that came from the environment is written back as it was.
        qputenv("QSG_RHI_BACKEND", backend.toUtf8());
    }
    return backend;
}

QString sceneGraphApiName(const QQuickWindow *window)
{
    const QSGRendererInterface *renderer = window ? window->rendererInterface() : nullptr;
    if (!renderer)
        return QStringLiteral("unknown");
    switch (renderer->graphicsApi()) {
    case QSGRendererInterface::Software:
        return QStringLiteral("software");
    case QSGRendererInterface::OpenGL:
        return QStringLiteral("opengl");
    case QSGRendererInterface::Vulkan:
        return QStringLiteral("vulkan");
    case QSGRendererInterface::Direct3D11:
        return QStringLiteral("d3d11");
    case QSGRendererInterface::Metal:
        return QStringLiteral("metal");
    case QSGRendererInterface::Null:
        return QStringLiteral("null");
    default:
        return QStringLiteral("unknown");
    }
}
