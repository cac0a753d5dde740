#pragma once

#include "cameraevent.h"

#include <QString>

class CameraController;

// The controller's listener on the camera library: turns each camera event into state changes
// and signals of CameraController. Runs on library threads: flags are atomics, signals are
// emitted from there, and exposure texts and the mode-dial handling are queued to the
// controller's thread.
class CameraEventBridge : public CameraApp::ICameraEventListener
{
public:
    explicit CameraEventBridge(CameraController *controller);
    ~CameraEventBridge() override = default;

    void onCameraEvent(const CameraApp::CameraEvent &event) override;

    // Renames a downloaded file to the session pattern and reports it.
    void handleCaptureCompleted(const CameraApp::CameraEvent &event);

    // Display text of a property value as the UI shows it; empty when the property has none.
    static QString displayText(uint32_t propertyId, uint32_t value);

private:
    void handleConnected(const CameraApp::CameraEvent &event);
    void handleDisconnected();
    void handlePropertyChanged(const CameraApp::CameraEvent &event);

    CameraController *m_controller = nullptr;
};
