#pragma once

class CameraController;
class HttpBridge;

// The camera events that the local HTTP bridge's event stream sends: captured images, camera
// errors and live-view changes, each in the order it happened.
namespace CameraStream {

// Forwards the controller's signals to the bridge's stream (both must outlive the connection;
// the bridge is the context object).
void connect(CameraController *camera, HttpBridge *bridge);

} // namespace CameraStream
