#pragma once

#include <QImage>
#include <QQuickItem>
#include <QUrl>
#include <QVideoFrame>
#include <QtQml/qqmlregistration.h>

class QMediaPlayer;
class QVideoSink;

// A video played in an endless loop and stretched over the item. Frames go
// from the player into a video sink and are drawn as one textured rectangle,
// so the video shows under every scene-graph back-end, Qt Quick's software
// adaptation included (Qt's own VideoOutput draws only through a GPU back-end).
// Each frame is converted once, when it arrives and the item is visible, and
// scaled down to the pixels the item covers when it is larger.
class LoopingVideoItem : public QQuickItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(LoopingVideo)
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    // True from the first drawn frame until an error: what the page shows
    // instead while it is false stays visible.
    Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)
    // Frames drawn so far.
    Q_PROPERTY(int frameCount READ frameCount NOTIFY frameCountChanged)
    Q_PROPERTY(QString errorString READ errorString NOTIFY errorStringChanged)

public:
    explicit LoopingVideoItem(QQuickItem *parent = nullptr);
    ~LoopingVideoItem() override;

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    bool showing() const { return m_showing; }
    int frameCount() const { return m_frameCount; }
    QString errorString() const { return m_errorString; }

signals:
    void sourceChanged();
    void showingChanged();
    void frameCountChanged();
    void errorStringChanged();

protected:
    void componentComplete() override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

private:
    void start();
    void takeFrame(const QVideoFrame &frame);
    void setShowing(bool showing);
    void fail(const QString &message);

    QMediaPlayer *m_player = nullptr;
    QVideoSink *m_sink = nullptr;
    QUrl m_source;
    QImage m_image; // the newest frame, as drawn
    bool m_imageChanged = false;
    bool m_showing = false;
    int m_frameCount = 0;
    QString m_errorString;
};
