// Times the slide show of 8 photos at a 1920 long edge: the whole job
// (decode, scale, JPEG frames, concat list, encode) beside ffmpeg alone on the
// same prepared frames, so the program's own overhead can be read off, and beside
// libjpeg-turbo's own decode of the photos at the DCT scale the frames need (the least the
// job's decodes can cost).
// Usage: bench_video_slideshow [runs]
#include "videocreator.h"
#include "videojobs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

// CPU time of all threads of the process together, so it can grow faster than the wall clock.
static double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The index sets the hue, 45 degrees apart, so eight photos go once round the colour circle. The
// second colour lies 120 degrees further: index 6 gives 270 and (270 + 120) % 360 = 30.
static QImage makePhoto(int index)
{
    // A camera-sized frame with gradients, so the encoder has real work.
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 4000, 3000);
    gradient.setColorAt(0, QColor::fromHsv((index * 45) % 360, 200, 230));
    gradient.setColorAt(1, QColor::fromHsv((index * 45 + 120) % 360, 180, 90));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    painter.setFont(QFont("DejaVu Sans", 400));
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(index));
    return image;
}

// libjpeg-turbo's own decode of the photos, each file read whole and decoded at the smallest
// DCT scale (n/8) that still covers the frame, into 32-bit pixels, buffers reused: the least
// the job's decodes can cost. Returns the process CPU seconds of one pass.
static double turboDecodeFloor(const QStringList &photos, const QSize &frame)
{
    // The handle and both buffers live across calls, so once the first call has grown them, later
    // passes over the same photos allocate no new pixel memory.
    static tjhandle handle = tjInitDecompress();
    static std::vector<unsigned char> bytes;
    static std::vector<unsigned char> pixels;
    const double before = processCpuSeconds();
    for (const QString &path : photos) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        bytes.resize(size_t(file.size()));
        file.read(reinterpret_cast<char *>(bytes.data()), file.size());
        int w = 0, h = 0, sub = 0, cs = 0;
        tjDecompressHeader3(handle, bytes.data(), bytes.size(), &w, &h, &sub, &cs);
        // The smallest size of the photo's own shape that covers the frame. A 4000x3000 photo and
        // a 1920x1440 frame are both 4:3, so here it is exactly 1920x1440.
        const QSize cover = QSize(w, h).scaled(frame, Qt::KeepAspectRatioByExpanding);
        int count = 0;
        const tjscalingfactor *factors = tjGetScalingFactors(&count);
        // Full size is the fallback when no smaller factor covers the frame.
        tjscalingfactor best{1, 1};
        for (int k = 0; k < count; ++k) {
            const tjscalingfactor f = factors[k];
            // Skips enlarging factors and keeps the narrowest result that still covers. For
            // 4000x3000, 1/2 gives 2000x1500 and fits, while 3/8 gives 1500x1125 and is too small,
            // so 1/2 wins.
            if (f.num <= f.denom && TJSCALED(w, f) >= cover.width()
                && TJSCALED(h, f) >= cover.height() && TJSCALED(w, f) < TJSCALED(w, best))
                best = f;
        }
        const int sw = TJSCALED(w, best);
        const int sh = TJSCALED(h, best);
        // Four bytes a pixel with no row padding, which matches the sw * 4 stride below: 2000 *
        // 1500 * 4 = 12000000 bytes. The cast comes first so the product is computed in size_t.
        pixels.resize(size_t(sw) * sh * 4);
        // The decoder derives the DCT scale from the requested width and height, so these must be
        // the scaled values.
        tjDecompress2(handle, bytes.data(), bytes.size(), pixels.data(), sw, sw * 4, sh, TJPF_BGRX,
                      0);
    }
    return processCpuSeconds() - before;
}

// Needs at least one value, which main ensures by making at least one counted run. An even count
// gives the upper middle value.
static double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

int main(int argc, char *argv[])
{
    // A GUI application rather than a core one, because makePhoto draws text with a QFont.
    QGuiApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1; without an argument there are 3
    // counted runs.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir dir;
    QStringList photos;
    QStringList frames;
    for (int i = 0; i < 8; ++i) {
        const QImage photo = makePhoto(i);
        photos << dir.filePath(QStringLiteral("photo_%1.jpg").arg(i));
        photo.save(photos.last(), "JPG", 92);
        frames << dir.filePath(QStringLiteral("frame_%1.jpg").arg(i));
        // These frames are made before any timing starts, so the ffmpeg-alone figure holds no
        // decoding or scaling of the large photos.
        photo.scaled(1920, 1440, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
            .save(frames.last(), "JPG", 92);
    }
    QString list;
    // Two passes over 8 frames at 0.4 s each make 16 entries, 6.4 s of video.
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString &frame : frames)
            list += VideoJobs::concatFileLine(frame) + "\nduration 0.4\n";
    }
    // The last frame is named once more without a duration, because the concat demuxer may
    // otherwise not honour the duration of the final entry.
    list += VideoJobs::concatFileLine(frames.last()) + "\n";
    QFile listFile(dir.filePath("list.txt"));
    listFile.open(QIODevice::WriteOnly);
    listFile.write(list.toUtf8());
    // Closing flushes the list to disk before ffmpeg opens it.
    listFile.close();

    VideoCreator creator;
    if (!creator.isFfmpegAvailable()) {
        std::printf("ffmpeg not available\n");
        return 1;
    }
    const QString ffmpeg = creator.resolveFfmpegPath();
    QList<double> jobTimes;
    QList<double> encoderTimes;
    QList<double> decodeFloorTimes;
    // The upper bound is inclusive, so there are runs + 1 passes and runs of them are counted.
    for (int run = 0; run <= runs; ++run) { // run 0 warms up
        QEventLoop loop;
        // The loop is the receiver of both connections, so they end with it at the close of each
        // run and do not pile up on the shared creator.
        QObject::connect(&creator, &VideoCreator::videoCreationFinished, &loop, &QEventLoop::quit);
        QObject::connect(&creator, &VideoCreator::videoCreationError, &loop, [&](const QString &e) {
            std::printf("error: %s\n", qPrintable(e));
            loop.quit();
        });
        QElapsedTimer timer;
        timer.start();
        creator.createVideoFromImages(photos, dir.filePath("job.mp4"), 30, 1920);
        loop.exec();
        const double job = timer.elapsed() / 1000.0;

        timer.restart();
        // Blocks until ffmpeg exits. The -y flag lets each run overwrite the previous alone.mp4
        // without a prompt, and -safe 0 accepts the absolute paths in the list.
        QProcess::execute(ffmpeg, {"-loglevel",
                                   "error",
                                   "-y",
                                   "-f",
                                   "concat",
                                   "-safe",
                                   "0",
                                   "-i",
                                   listFile.fileName(),
                                   "-vf",
                                   "fps=30",
                                   "-vcodec",
                                   "libx264",
                                   "-crf",
                                   "23",
                                   "-preset",
                                   "fast",
                                   "-pix_fmt",
                                   "yuv420p",
                                   "-movflags",
                                   "+faststart",
                                   dir.filePath("alone.mp4")});
        const double alone = timer.elapsed() / 1000.0;
        const double decodes = turboDecodeFloor(photos, QSize(1920, 1440));
        // The warm-up runs all three measurements, so caches and buffers are filled for each, and
        // then drops the figures.
        if (run == 0)
            continue;
        jobTimes << job;
        encoderTimes << alone;
        decodeFloorTimes << decodes;
        std::printf("run %d: slide show job %.3f s, ffmpeg alone %.3f s, libjpeg-turbo decodes "
                    "%.3f s CPU\n",
                    run, job, alone, decodes);
    }
    std::printf("slide show, 8 photos 4000x3000 -> 1920x1440, %d threads available\n",
                QThread::idealThreadCount());
    // The overhead is the difference of the two medians, not the median of the differences. A job
    // of 5.0 s beside 4.0 s for ffmpeg gives 1.0 s and x1.25.
    std::printf("median: job %.3f s, ffmpeg alone %.3f s, overhead %.3f s, x%.2f the floor\n",
                median(jobTimes), median(encoderTimes), median(jobTimes) - median(encoderTimes),
                median(encoderTimes) > 0 ? median(jobTimes) / median(encoderTimes) : 0.0);
    // The job's own share (decode, scale, frames) beside the least its decodes cost.
    std::printf("libjpeg-turbo floor of the decodes (8 photos at the DCT scale covering "
                "1920x1440, one thread): %.3f s CPU; ffmpeg alone + that floor %.3f s, the job "
                "x%.2f of it\n",
                median(decodeFloorTimes), median(encoderTimes) + median(decodeFloorTimes),
                median(jobTimes)
                    / std::max(median(encoderTimes) + median(decodeFloorTimes), 0.001));
    return 0;
}
