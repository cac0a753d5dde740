#pragma once

#include <QImage>
#include <QMutex>
#include <QQuickItem>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVideoFrame>
#include <QtQml/qqmlregistration.h>

class QMediaPlayer;
class QVideoSink;

// A video played in an endless loop and stretched over the item. Frames go
// from the player into a video sink and are drawn as one textured rectangle,
// so the video shows under every scene-graph back-end, Qt Quick's software
// adaptation included (Qt's own VideoOutput draws only through a GPU back-end).
// Each frame is converted once, straight from the decoder's planes into the
// pixels the item covers (under a GPU back-end never larger than the video,
// which the GPU enlarges), on the item's thread;
// a frame that arrives before the last one was taken replaces it unconverted.
// The player decodes only while the item is shown: hidden, out of a window or
// with `playing` false, it pauses and keeps its place.
class LoopingVideoItem : public QQuickItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(LoopingVideo)
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    // False pauses the video although the item is visible (a page that is
    // covered by others without being hidden).
    Q_PROPERTY(bool playing READ playing WRITE setPlaying NOTIFY playingChanged)
    // True from the first drawn frame until an error: what the page shows
    // instead while it is false stays visible.
    Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)
    // True while the player decodes (the source plays and the item is shown).
    Q_PROPERTY(bool decoding READ decoding NOTIFY decodingChanged)
    // Frames drawn so far.
    Q_PROPERTY(int frameCount READ frameCount NOTIFY frameCountChanged)
    Q_PROPERTY(QString errorString READ errorString NOTIFY errorStringChanged)

public:
    explicit LoopingVideoItem(QQuickItem *parent = nullptr);
    ~LoopingVideoItem() override;

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    bool playing() const { return m_playing; }
    void setPlaying(bool playing);
    bool showing() const { return m_showing; }
    bool decoding() const { return m_decoding; }
    int frameCount() const { return m_frameCount; }
    QString errorString() const { return m_errorString; }

    // The frame as 32-bit RGB pixels of the given size (the frame's own size
    // when empty), converted and scaled in one pass from the planes of the
    // common decoder formats (planar and semi-planar 4:2:0, 32-bit RGB), or
    // through Qt's conversion otherwise. `reuse` is written into when it has
    // that size and nothing else shares it. A null image when the frame
    // cannot be read.
    static QImage frameToImage(const QVideoFrame &frame, const QSize &size,
                               QImage reuse = QImage());

signals:
    void sourceChanged();
    void playingChanged();
    void showingChanged();
    void decodingChanged();
    void frameCountChanged();
    void errorStringChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

private:
    void start();
    void updatePlayback();
    void frameArrived(const QVideoFrame &frame);
    void takeFrame();
    void setShowing(bool showing);
    void fail(const QString &message);

    QMediaPlayer *m_player = nullptr;
    QVideoSink *m_sink = nullptr;
    QUrl m_source;
    // The newest frame from the sink not taken yet, and whether a take is
    // queued (the sink may report from the decoder's thread).
    QMutex m_pendingMutex;
    QVideoFrame m_pending;
    bool m_takeQueued = false;
    QImage m_image; // the newest frame, as drawn
    QImage m_spare; // the one drawn before, written into again once free
    bool m_imageChanged = false;
    bool m_playing = true;
    bool m_showing = false;
    bool m_decoding = false;
    int m_frameCount = 0;
    QString m_errorString;
};
