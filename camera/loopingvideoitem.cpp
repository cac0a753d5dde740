#include "loopingvideoitem.h"

#include <QMediaPlayer>
#include <QMutexLocker>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// YCbCr to RGB in 16.16 fixed point: R = Y' + rv V', G = Y' - gu U' - gv V',
// B = Y' + bu U', with Y' = (Y - yOffset) * y and U', V' centred on 128.
struct YuvCoefficients
{
    int y;
    int yOffset;
    int rv;
    int gu;
    int gv;
    int bu;
};

constexpr int fixed(double value)
{
    return int(value * 65536.0 + 0.5);
}

YuvCoefficients coefficientsFor(const QVideoFrameFormat &format)
{
    QVideoFrameFormat::ColorSpace space = format.colorSpace();
    // Undefined: what encoders mark high-definition and standard video with.
    if (space == QVideoFrameFormat::ColorSpace_Undefined)
        space = format.frameHeight() >= 720 ? QVideoFrameFormat::ColorSpace_BT709
                                            : QVideoFrameFormat::ColorSpace_BT601;
    const bool full = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
    // Kr and Kb of each space; the rest follows from them.
    double kr = 0.299;
    double kb = 0.114;
    if (space == QVideoFrameFormat::ColorSpace_BT709) {
        kr = 0.2126;
        kb = 0.0722;
    } else if (space == QVideoFrameFormat::ColorSpace_BT2020) {
        kr = 0.2627;
        kb = 0.0593;
    }
    const double kg = 1.0 - kr - kb;
    const double yScale = full ? 1.0 : 255.0 / 219.0;
    const double cScale = full ? 1.0 : 255.0 / 224.0;
    const double rv = 2.0 * (1.0 - kr) * cScale;
    const double bu = 2.0 * (1.0 - kb) * cScale;
    const double gu = bu * kb / kg;
    const double gv = rv * kr / kg;
    return {fixed(yScale), full ? 0 : 16, fixed(rv), fixed(gu), fixed(gv), fixed(bu)};
}

inline QRgb packRgb(int r, int g, int b)
{
    r = std::min(std::max(r >> 16, 0), 255);
    g = std::min(std::max(g >> 16, 0), 255);
    b = std::min(std::max(b >> 16, 0), 255);
    return 0xff000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

// Pairs of pixels that share one chroma sample; ChromaStep is 1 for planar
// chroma, 2 for chroma samples side by side. Plain loops over arrays, so the
// compiler turns them into vector code.
template <int ChromaStep>
inline void convertPairs(const uchar *__restrict y, const uchar *__restrict u,
                         const uchar *__restrict v, QRgb *__restrict out, int pairs,
                         const YuvCoefficients c)
{
    for (int i = 0; i < pairs; ++i) {
        const int cu = int(u[i * ChromaStep]) - 128;
        const int cv = int(v[i * ChromaStep]) - 128;
        const int kr = c.rv * cv;
        const int kg = -c.gu * cu - c.gv * cv;
        const int kb = c.bu * cu;
        const int l0 = (int(y[2 * i]) - c.yOffset) * c.y + 32768;
        const int l1 = (int(y[2 * i + 1]) - c.yOffset) * c.y + 32768;
        out[2 * i] = packRgb(l0 + kr, l0 + kg, l0 + kb);
        out[2 * i + 1] = packRgb(l1 + kr, l1 + kg, l1 + kb);
    }
}

// One row of the frame at its own width. With GCC on x86-64 it is built twice,
// for AVX2 and for the baseline, and the processor picks one at load time.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void convertRow(const uchar *y, const uchar *u, const uchar *v, int chromaStep, QRgb *out,
                int width, const YuvCoefficients &c)
{
    const int pairs = width / 2;
    if (chromaStep == 1)
        convertPairs<1>(y, u, v, out, pairs, c);
    else
        convertPairs<2>(y, u, v, out, pairs, c);
    if (width % 2) {
        const int last = width - 1;
        const int cu = int(u[pairs * chromaStep]) - 128;
        const int cv = int(v[pairs * chromaStep]) - 128;
        const int l = (int(y[last]) - c.yOffset) * c.y + 32768;
        out[last] = packRgb(l + c.rv * cv, l - c.gu * cu - c.gv * cv, l + c.bu * cu);
    }
}

// A row at another width: each target pixel the source pixel under its centre.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void pickColumns(const QRgb *__restrict row, const int *__restrict columns,
                 QRgb *__restrict out, int width)
{
    for (int x = 0; x < width; ++x)
        out[x] = row[columns[x]];
}

// Where each target column or row reads from: the source sample under its centre.
std::vector<int> sampleMap(int target, int source)
{
    std::vector<int> map(size_t(std::max(target, 0)));
    for (int i = 0; i < target; ++i)
        map[size_t(i)] = std::min(source - 1, int((2 * int64_t(i) + 1) * source / (2 * target)));
    return map;
}

// One 4:2:0 frame (planar, or semi-planar with both chroma samples side by
// side: chromaStep 2) into out at out's size, nearest sample. A row is
// converted at the frame's width, straight into out when the widths match,
// else into a row of its own that out's columns pick from; a target row that
// reads the same source row as the one before is a copy of it.
void convert420(const QVideoFrame &frame, const uchar *yPlane, int yStride, const uchar *uPlane,
                const uchar *vPlane, int chromaStride, int chromaStep, QImage &out)
{
    const YuvCoefficients c = coefficientsFor(frame.surfaceFormat());
    const int width = out.width();
    const int height = out.height();
    const int sourceWidth = frame.width();
    const std::vector<int> rows = sampleMap(height, frame.height());
    const bool sameWidth = width == sourceWidth;
    const std::vector<int> columns = sameWidth ? std::vector<int>() : sampleMap(width, sourceWidth);
    std::vector<QRgb> row(sameWidth ? 0 : size_t(sourceWidth));
    for (int y = 0; y < height; ++y) {
        const int sy = rows[size_t(y)];
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        if (y > 0 && rows[size_t(y - 1)] == sy) {
            memcpy(line, out.constScanLine(y - 1), size_t(width) * sizeof(QRgb));
            continue;
        }
        const uchar *luma = yPlane + qsizetype(sy) * yStride;
        const uchar *u = uPlane + qsizetype(sy / 2) * chromaStride;
        const uchar *v = vPlane + qsizetype(sy / 2) * chromaStride;
        if (sameWidth) {
            convertRow(luma, u, v, chromaStep, line, width, c);
            continue;
        }
        convertRow(luma, u, v, chromaStep, row.data(), sourceWidth, c);
        pickColumns(row.data(), columns.data(), line, width);
    }
}

} // namespace

LoopingVideoItem::LoopingVideoItem(QQuickItem *parent)
    : QQuickItem(parent)
    , m_player(new QMediaPlayer(this))
    , m_sink(new QVideoSink(this))
{
    setFlag(ItemHasContents, true);
    m_player->setLoops(QMediaPlayer::Infinite);
    m_player->setVideoSink(m_sink);
    // The sink may report from the decoder's thread: the newest frame is kept
    // and taken on this item's thread, replacing any not taken yet, so a busy
    // thread converts only the frames it can show.
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &LoopingVideoItem::frameArrived,
            Qt::DirectConnection);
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
                    updatePlayback();
                }
            });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this] {
        const bool decoding = m_player->playbackState() == QMediaPlayer::PlayingState;
        if (decoding != m_decoding) {
            m_decoding = decoding;
            emit decodingChanged();
        }
    });
}

LoopingVideoItem::~LoopingVideoItem()
{
    // No frame reaches this item once it is going: the sink is cut off, and a
    // report under way on the decoder's thread is waited for.
    disconnect(m_sink, nullptr, this, nullptr);
    {
        QMutexLocker locker(&m_pendingMutex);
        m_pending = QVideoFrame();
    }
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

void LoopingVideoItem::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    emit playingChanged();
    updatePlayback();
}

void LoopingVideoItem::componentComplete()
{
    QQuickItem::componentComplete();
    start();
}

void LoopingVideoItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // Shown or hidden (itself or with a parent), or moved to another window.
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        updatePlayback();
}

void LoopingVideoItem::start()
{
    m_player->stop();
    setShowing(false);
    m_image = QImage();
    m_spare = QImage();
    m_imageChanged = true;
    update();
    if (!m_errorString.isEmpty()) {
        m_errorString.clear();
        emit errorStringChanged();
    }
    m_player->setSource(m_source);
    updatePlayback();
}

void LoopingVideoItem::updatePlayback()
{
    if (!isComponentComplete())
        return;
    const bool wanted = m_playing && isVisible() && window() && !m_source.isEmpty()
                        && m_errorString.isEmpty();
    const QMediaPlayer::PlaybackState state = m_player->playbackState();
    if (wanted && state != QMediaPlayer::PlayingState)
        m_player->play();
    else if (!wanted && state == QMediaPlayer::PlayingState)
        m_player->pause();
}

void LoopingVideoItem::frameArrived(const QVideoFrame &frame)
{
    QMutexLocker locker(&m_pendingMutex);
    m_pending = frame;
    if (m_takeQueued)
        return;
    m_takeQueued = true;
    QMetaObject::invokeMethod(this, &LoopingVideoItem::takeFrame, Qt::QueuedConnection);
}

void LoopingVideoItem::takeFrame()
{
    QVideoFrame frame;
    {
        QMutexLocker locker(&m_pendingMutex);
        frame = m_pending;
        m_pending = QVideoFrame();
        m_takeQueued = false;
    }
    // A hidden item converts nothing (the player is pausing).
    if (!frame.isValid() || !isVisible() || !window() || !m_errorString.isEmpty())
        return;
    // Converted at the pixels shown: a large video costs no more to convert
    // and draw than the screen it fills. Drawn by the CPU (the software scene
    // graph), a video a little smaller than the screen is enlarged here too,
    // in the same pass, so that drawing it is a plain copy; one less than half
    // the screen's size is left to the renderer's filtering, which enlarges
    // without blocks. A GPU enlarges for free.
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QSize shown = (size() * ratio).toSize();
    QSize target = frame.size();
    if (shown.isValid() && !shown.isEmpty()) {
        const QSGRendererInterface *renderer = window()->rendererInterface();
        const bool cpuDrawn = renderer && renderer->graphicsApi() == QSGRendererInterface::Software;
        const bool littleSmaller = 2 * target.width() > shown.width()
                                   && 2 * target.height() > shown.height();
        target = cpuDrawn && littleSmaller ? shown : target.boundedTo(shown);
    }
    // The frame drawn before is written into again when the scene graph
    // holds it no more; otherwise a new one.
    QImage image = frameToImage(frame, target, std::move(m_spare));
    m_spare = QImage();
    if (image.isNull())
        return;
    m_spare = std::move(m_image);
    m_image = std::move(image);
    m_imageChanged = true;
    ++m_frameCount;
    emit frameCountChanged();
    setShowing(true);
    update();
}

QImage LoopingVideoItem::frameToImage(const QVideoFrame &source, const QSize &size, QImage reuse)
{
    QVideoFrame frame(source);
    const QSize target = size.isEmpty() ? frame.size() : size;
    if (!frame.isValid() || target.isEmpty())
        return QImage();
    const QVideoFrameFormat::PixelFormat format = frame.pixelFormat();
    const bool planar = format == QVideoFrameFormat::Format_YUV420P
                        || format == QVideoFrameFormat::Format_YV12;
    const bool semiPlanar = format == QVideoFrameFormat::Format_NV12
                            || format == QVideoFrameFormat::Format_NV21;
    const bool rgb = format == QVideoFrameFormat::Format_BGRA8888
                     || format == QVideoFrameFormat::Format_BGRX8888;
    if (!planar && !semiPlanar && !rgb) {
        QImage image = frame.toImage();
        if (image.isNull() || image.size() == target)
            return image;
        return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (!frame.map(QVideoFrame::ReadOnly))
        return QImage();
    QImage out;
    if (reuse.size() == target && reuse.format() == QImage::Format_RGB32 && reuse.isDetached())
        out = std::move(reuse);
    else
        out = QImage(target, QImage::Format_RGB32);
    if (rgb) {
        // Little-endian B, G, R, A/X: the layout of QImage's 32-bit RGB.
        const QImage view(frame.bits(0), frame.width(), frame.height(), frame.bytesPerLine(0),
                          QImage::Format_RGB32);
        if (view.size() == target)
            out = view.copy();
        else
            out = view.scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    } else if (planar) {
        const bool yv12 = format == QVideoFrameFormat::Format_YV12;
        const uchar *u = frame.bits(yv12 ? 2 : 1);
        const uchar *v = frame.bits(yv12 ? 1 : 2);
        convert420(frame, frame.bits(0), frame.bytesPerLine(0), u, v, frame.bytesPerLine(1), 1,
                   out);
    } else {
        const uchar *uv = frame.bits(1);
        const bool nv21 = format == QVideoFrameFormat::Format_NV21;
        convert420(frame, frame.bits(0), frame.bytesPerLine(0), nv21 ? uv + 1 : uv,
                   nv21 ? uv : uv + 1, frame.bytesPerLine(1), 2, out);
    }
    frame.unmap();
    return out;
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
        // Opaque: the software scene graph then draws the image as it is,
        // without a copy of its own.
        node->setTexture(window()->createTextureFromImage(m_image, QQuickWindow::TextureIsOpaque));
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
    m_spare = QImage();
    m_imageChanged = true;
    update();
}
