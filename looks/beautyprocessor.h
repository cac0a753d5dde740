#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRgb>

// Skin retouching on one image at a time, in place: edge-preserving skin
// smoothing weighted by closeness to chosen skin tones, a plain soft blur,
// and lightening or whitening of skin-near pixels in CIE Lab.
//
// Stateless and re-entrant: every operation is static and the image belongs to
// the caller. The blurs and the per-pixel steps run in bands of lines on the
// global pool (the calling thread takes bands too); every line gets the same
// arithmetic whatever the number of threads, single precision in a fixed
// order, so results are reproducible pixel for pixel; the library is built
// without floating-point contraction. Float scratch planes for images up to
// kKeepScratchPixels are private to the calling thread and kept between calls;
// for a larger image one set per operation is kept process-wide for the next
// call of the same size (a call that finds it in use works on its own set).
class BeautyProcessor
{
public:
    // Scratch planes for images up to this many pixels stay allocated on
    // their thread; larger ones are shared (six planes of a 24-megapixel shot
    // would otherwise keep 576 MB per worker).
    static constexpr qint64 kKeepScratchPixels = 4LL * 1024 * 1024;
    // Below these the operations change nothing.
    static constexpr float kMinIntensity = 0.005f;
    static constexpr float kMinMatchWeight = 0.001f;

    static void rgbToLab(QRgb pixel, float &L, float &a, float &b);
    static QRgb labToRgb(float L, float a, float b, int alpha);
    // Weight in [0, 1] of how close the pixel's hue is to the nearest target;
    // 0 for an empty list.
    static float colorMatchWeight(QRgb pixel, const QList<QColor> &targets, float tolerance);
    // Three rounds of horizontal and vertical running-sum box blurs, in place.
    static void boxBlur3(float *plane, float *scratch, int width, int height, int radius);

    static void lightenMatchingColors(QImage &image, float strength, const QList<QColor> &targets,
                                      float tolerance);
    static void whitenMatchingColors(QImage &image, float strength, const QList<QColor> &targets,
                                     float tolerance);
    // Whole-image soft blur blended with the original.
    static void skinBlur(QImage &image, float intensity);
    // Local-variance smoothing; an empty colour list smooths the whole image.
    static void smoothSkin(QImage &image, float intensity, const QList<QColor> &skinColors,
                           float sharpness);
    // smoothSkin unless the intensity is at most kMinIntensity or the image is null.
    static void applySmoothing(QImage &image, float intensity, const QList<QColor> &skinColors,
                               float sharpness);

    // Parameters the operations derive from the image size (also logged).
    static float scaleFactor(int width, int height);
    static int skinBlurRadius(int width, int height, float intensity);
    static int smoothSkinRadius(int width, int height, float intensity);
    static float smoothSkinEpsilon(float sharpness);

    // Bytes of scratch planes the calling thread holds right now.
    static qint64 scratchBytesOnThisThread();
    // Bytes of the planes kept for large images between calls.
    static qint64 sharedScratchBytes();
};
