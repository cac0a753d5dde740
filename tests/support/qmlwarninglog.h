#pragma once

// Collects the QML warnings and errors printed while a test runs, so a test
// can demand that a page loaded and ran without any. The test framework's own
// message handler keeps receiving every message.
#include <QObject>
#include <QStringList>

class QmlWarningLog : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts collecting; call it once the test framework has installed its handler.
    Q_INVOKABLE void install();
    // The warnings since the last call.
    Q_INVOKABLE QStringList take();
};
