// Runs the hole-punch editor's QML tests with a stub "eventManager" that
// records the editor's calls, and the real "holepunch" provider holding a
// fixed 400 x 200 picture.
#include "holepunchimageprovider.h"

#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

// Stands in for the object the editor's QML calls. Each recorded call becomes one list in calls: a
// short name, then the arguments, so addHolePunchSeed(0.5, 0.25, 15) is logged as ["seed", 0.5,
// 0.25, 15].
class StubEventManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList calls READ calls NOTIFY callsChanged)

public:
    QVariantList calls() const { return m_calls; }

    Q_INVOKABLE bool startHolePunchSession(const QString &path)
    {
        record({QStringLiteral("start"), path});
        return true;
    }
    // Answers 1 for each seed and leaves m_regions alone; a test that needs regions on screen
    // supplies them with setRegions().
    Q_INVOKABLE int addHolePunchSeed(double xNorm, double yNorm, int tolerance)
    {
        record({QStringLiteral("seed"), xNorm, yNorm, tolerance});
        return 1;
    }
    Q_INVOKABLE bool removeHolePunchRegion(int id)
    {
        record({QStringLiteral("remove"), id});
        return true;
    }
    Q_INVOKABLE bool mergeHolePunchRegions(const QVariantList &ids)
    {
        record({QStringLiteral("merge"), ids});
        return true;
    }
    Q_INVOKABLE void resetHolePunchSession() { record({QStringLiteral("reset")}); }
    Q_INVOKABLE void cancelHolePunchSession() { record({QStringLiteral("cancel")}); }
    // Not recorded, so a refresh of the regions does not disturb a comparison of calls.
    Q_INVOKABLE QVariantList getHolePunchRegions() { return m_regions; }
    // Only records. No finish signal follows by itself: the test picks the outcome with
    // fireCommitFinished().
    Q_INVOKABLE void commitHolePunchSession(int eventId)
    {
        record({QStringLiteral("commit"), eventId});
    }

    // Test controls.
    Q_INVOKABLE void setRegions(const QVariantList &regions) { m_regions = regions; }
    Q_INVOKABLE void clearCalls()
    {
        m_calls.clear();
        emit callsChanged();
    }
    Q_INVOKABLE void firePreviewUpdated() { emit holePunchPreviewUpdated(); }
    Q_INVOKABLE void fireCommitFinished(bool success, const QString &path, const QString &message)
    {
        emit holePunchCommitFinished(success, path, message);
    }

signals:
    void callsChanged();
    void holePunchPreviewUpdated();
    void holePunchCommitFinished(bool success, const QString &pngPath, const QString &errorMessage);

private:
    // The QVariant() wrapper matters: appending the bare list would splice its elements into
    // m_calls one by one instead of adding a single entry.
    void record(const QVariantList &call)
    {
        m_calls.append(QVariant(call));
        emit callsChanged();
    }

    QVariantList m_calls;
    QVariantList m_regions;
};

class Setup : public QObject
{
    Q_OBJECT
public slots:
    // Qt Quick Test finds this slot by its name and signature, so neither may change. The context
    // property does not take ownership; m_stub belongs to Setup.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        auto *provider = new HolePunchImageProvider; // the engine takes it
        QImage picture(400, 200, QImage::Format_ARGB32);
        picture.fill(qRgba(30, 120, 200, 255));
        provider->setImage(picture);
        engine->addImageProvider(QStringLiteral("holepunch"), provider);
        engine->rootContext()->setContextProperty(QStringLiteral("eventManager"), &m_stub);
    }

private:
    StubEventManager m_stub;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_holepuncheditor, Setup)

#include "tst_holepuncheditor.moc"
