#include "renderingprobe.h"

#ifdef Q_OS_WIN
#include <QLibrary>
#include <d3d11.h>

QString probeRenderingBackend()
{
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
    const HRESULT result = create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, 7,
                                  &device, &level, &context);
    if (device)
        device->Release();
    if (context)
        context->Release();
    return SUCCEEDED(result) && level > 0xAFFF ? QStringLiteral("d3d11")
                                               : QStringLiteral("software");
}
#else
QString probeRenderingBackend()
{
    return QStringLiteral("software");
}
#endif
