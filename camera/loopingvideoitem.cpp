#include "loopingvideoitem.h"

#include <QMediaPlayer>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QVideoSink>

LoopingVideoItem::LoopingVideoItem(QQuickItem *parent)
    : QQuickItem(parent)
    , m_player(new QMediaPlayer(this))
    , m_sink(new QVideoSink(this))
{
    setFlag(ItemHasContents, true);
    m_player->setLoops(QMediaPlayer::Infinite);
    m_player->setVideoSink(m_sink);
    // The sink may report from the decoder's thread: frames are taken on this
    // item's thread, the newest one replacing any not drawn yet.
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &LoopingVideoItem::takeFrame,
            Qt::QueuedConnection);
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error error, const QString &message) {
                if (error != QMediaPlayer::NoError)
                    fail(message);
            });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::InvalidMedia) {
                    fail(QStringLiteral("the file cannot be played"));
                } else if (status == QMediaPlayer::EndOfMedia && m_errorString.isEmpty()) {
                    // Not every multimedia back-end honours the loop count.
                    m_player->setPosition(0);
                    m_player->play();
                }
            });
}

LoopingVideoItem::~LoopingVideoItem()
{
    if (m_player->playbackState() != QMediaPlayer::StoppedState)
        m_player->stop();
}

void LoopingVideoItem::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    emit sourceChanged();
    if (isComponentComplete())
        start();
}

void LoopingVideoItem::componentComplete()
{
    QQuickItem::componentComplete();
    start();
}

void LoopingVideoItem::start()
{
    m_player->stop();
    setShowing(false);
    m_image = QImage();
    m_imageChanged = true;
    update();
    if (!m_errorString.isEmpty()) {
        m_errorString.clear();
        emit errorStringChanged();
    }
    m_player->setSource(m_source);
    if (!m_source.isEmpty())
        m_player->play();
}

void LoopingVideoItem::takeFrame(const QVideoFrame &frame)
{
    // A hidden layer costs no conversion; the player keeps its place.
    if (!frame.isValid() || !isVisible() || !m_errorString.isEmpty())
        return;
    QImage image = frame.toImage();
    if (image.isNull())
        return;
    // Decoded at the video's size; shrunk to the pixels shown, so a large
    // video costs no more to upload and draw than the screen it fills. A
    // smaller one is left to the renderer's filtering.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize shown = (size() * ratio).toSize();
    if (shown.isValid() && !shown.isEmpty()
        && (image.width() > shown.width() || image.height() > shown.height()))
        image = image.scaled(shown.boundedTo(image.size()), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    m_image = image;
    m_imageChanged = true;
    ++m_frameCount;
    emit frameCountChanged();
    setShowing(true);
    update();
}

QSGNode *LoopingVideoItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(oldNode);
    if (m_image.isNull() || width() <= 0 || height() <= 0 || !window()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        m_imageChanged = true;
    }
    if (m_imageChanged) {
        // The node owns its texture and deletes the one it replaces.
        node->setTexture(window()->createTextureFromImage(m_image));
        m_imageChanged = false;
    }
    node->setRect(boundingRect());
    return node;
}

void LoopingVideoItem::setShowing(bool showing)
{
    if (showing == m_showing)
        return;
    m_showing = showing;
    emit showingChanged();
}

void LoopingVideoItem::fail(const QString &message)
{
    const QString text = message.isEmpty() ? QStringLiteral("unknown error") : message;
    if (text != m_errorString) {
        m_errorString = text;
        emit errorStringChanged();
    }
    setShowing(false);
    m_image = QImage();
    m_imageChanged = true;
    update();
}
