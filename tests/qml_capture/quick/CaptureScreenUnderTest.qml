import "../../../qml/pages/session" as Session

// The page as the session controller creates it.
Session.CaptureScreen {}
