/*
 * Builds MP4 videos by preparing input files and argument lists and running ffmpeg as a child
 * process. The three encode jobs share one path: find the encoder, check the inputs, make a
 * private work folder, write concat lists or clips into it, run ffmpeg, delete the folder, then
 * check that the output exists. An empty string means success and any other text is the error, so
 * helper results can be passed on or wrapped as they are. Once a job has made its work folder,
 * each way out must remove it first. The jobs block their thread until ffmpeg ends or its time
 * limit runs out, and they report rising percentages through the progress callback, with 100 sent
 * only after the output file has been found.
 */
#include "videojobs.h"

#include "videolog.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QtConcurrent>

#include <algorithm>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace VideoJobs {

namespace {

constexpr int kJpegQuality = 92;
// Feeds only the progress estimate. The slide show's concat list spells the same 0.4 out as text,
// so the two have to change together or the percentages drift.
constexpr double kSlideSeconds = 0.4;
// ffmpeg prints its banner and stream details first and the cause of a failure last, so error
// texts keep the end of the output, not the start.
constexpr int kFailureTailChars = 600;
constexpr int kSlideshowTailChars = 500;

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString notFoundMessage()
{
    return QStringLiteral("%1 not found. Expected at: %2")
        .arg(kFfmpegName, QCoreApplication::applicationDirPath() + QLatin1Char('/') + kFfmpegName);
}

// The encoder gate: a resolved path must exist, unless it is the bare name
// that the process launcher looks up on the search path.
bool passesGate(const QString &resolved)
{
    // The bare name passes without a check because only the launcher can tell whether the search
    // path holds it. If it does not, the job fails later, when the process is started.
    return resolved == kFfmpegName || QFileInfo(resolved).isFile();
}

// A fresh work folder under the per-user data folder (the system temp folder
// when that cannot be created).
QString makeWorkDir(const QString &name, const QString &fallback)
{
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // The name brings its own leading slash, so the parts are joined directly. With "/tmp_video_"
    // and stamp 1700000000000 the folder is <data folder>/tmp_video_1700000000000, and if that
    // exists the loop tries the same name with _1, then _2, until one is free.
    QString dir = QDir::fromNativeSeparators(base + name + stamp);
    // Two jobs in the same millisecond must not share (and delete) one folder.
    for (int n = 1; QFileInfo::exists(dir); ++n)
        dir =
            QDir::fromNativeSeparators(base + name + stamp + QLatin1Char('_') + QString::number(n));
    if (QDir().mkpath(dir))
        return dir;
    dir = QDir::fromNativeSeparators(QDir::tempPath() + fallback + stamp);
    QDir().mkpath(dir);
    return dir;
}

QString kiloBytes(const QString &path)
{
    // Whole kilobytes, rounded down: 1023 bytes give "0" and 2048 give "2". Callers turn the text
    // back into a number so that the debug stream prints it without quotes.
    return QString::number(QFileInfo(path).size() / 1024);
}

bool writeTextFile(const QString &path, const QString &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(content.toUtf8());
    file.close();
    return true;
}

// Writes one frame file in a single write and forces it to the disk before
// the encoder reads it. Returns "" or the error text.
QString writeFrame(const QString &path, const QByteArray &jpeg, int index)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("Cannot open frame for writing: %1").arg(path);
    const qint64 written = file.write(jpeg);
    // flush() hands Qt's own buffer to the system, and the call after it makes the system write to
    // the disk. In the other order, bytes still held by Qt would miss the sync.
    file.flush();
#ifdef Q_OS_WIN
    _commit(file.handle());
#else
    ::fsync(file.handle());
#endif
    file.close();
    // A failed write returns -1, which is also below the size, so this one test covers both errors
    // and partial writes.
    if (written < jpeg.size()) {
        return QStringLiteral("Short write on frame %1: %2/%3 bytes")
            .arg(index)
            .arg(written)
            .arg(jpeg.size());
    }
    return QString();
}

// Carries one of three outcomes from the worker threads to the ordered loop in encodeSlideshow:
// unreadable means the photo is skipped (or ends the job if it is the first), an empty jpeg ends
// the job, and anything else is the finished frame file content.
struct PreparedFrame
{
    bool unreadable = false;
    QByteArray jpeg; // empty when encoding failed
};

// Decodes the photo straight at (about) the size that covers the frame, which
// lets the JPEG decoder skip most of a camera-sized image, then cuts the
// centre and encodes the frame.
PreparedFrame prepareFrame(const QString &path, const QSize &size)
{
    PreparedFrame result;
    QImageReader reader(path);
    const QSize source = reader.size();
    // The size comes from the header. When the format cannot tell it, the photo is decoded in full
    // and the scaling further down does all the work.
    if (source.isValid()) {
        const QSize cover = source.scaled(size, Qt::KeepAspectRatioByExpanding);
        // Only shrinking is left to the decoder; a photo smaller than the frame is read as it is
        // and enlarged below. For a 4000x3000 photo and a 1280x720 frame, cover is 1280x960, so
        // the decoder is asked for that size.
        if (cover.width() < source.width()) {
            reader.setScaledSize(cover);
            reader.setQuality(100); // smooth scaling after the decoder's own reduction
        }
    }
    QImage image = reader.read();
    if (image.isNull()) {
        result.unreadable = true;
        return result;
    }
    if (image.size() != size) {
        // Expanding makes both sides at least as long as the frame's, so the cut below stays
        // inside the image. Continuing the example, 1280x960 is cut at x = 0, y = (960 - 720) / 2
        // = 120, which drops 120 rows at the top and 120 at the bottom.
        image = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        if (image.size() != size) {
            image = image.copy((image.width() - size.width()) / 2,
                               (image.height() - size.height()) / 2, size.width(), size.height());
        }
    }
    // The buffer writes straight into result.jpeg. A failed write can leave part of a file there,
    // which is why it is cleared: the caller knows a failure only by the empty array.
    QBuffer buffer(&result.jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(image))
        result.jpeg.clear();
    return result;
}


// ffmpeg's arguments for encoding the frames a concat list names into an H.264 MP4 that starts
// playing before it has fully downloaded; videoFilter sets the frame rate (and any scaling).
QStringList concatListToMp4Arguments(const QString &listPath, const QString &videoFilter, int crf,
                                     const QString &outputPath)
{
    // The order matters to ffmpeg: options apply to the next file named, so the input options
    // stand before -i and the encoding options before the output path, which must stay last.
    // "-safe 0" is needed because the lists name frames by absolute path, which the concat demuxer
    // refuses by default. yuv420p stores colour at half width and height, hence the even sizes
    // worked out elsewhere.
    return {"-y",
            "-f",
            "concat",
            "-safe",
            "0",
            "-i",
            listPath,
            "-vf",
            videoFilter,
            "-vcodec",
            "libx264",
            "-crf",
            QString::number(crf),
            "-preset",
            "fast",
            "-pix_fmt",
            "yuv420p",
            "-movflags",
            "+faststart",
            outputPath};
}
} // namespace

QString concatFileLine(const QString &path)
{
    QString escaped = path;
    // Inside single quotes nothing is special, so a quote closes the string,
    // is given escaped, and the string opens again.
    escaped.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    // For /a/it's.jpg the line is file '/a/it'\''s.jpg'. No line break is added; callers append
    // it.
    return QStringLiteral("file '") + escaped + QLatin1Char('\'');
}

// Tries the configured path, then the folder of the running executable, then the application
// folder, and gives back the bare name when none of them holds the file. A configured path that is
// not a file is passed over without an error, so a stale setting falls through to the next place.
QString resolveFfmpegPath(const QString &configuredPath)
{
    if (!configuredPath.isEmpty() && QFileInfo(configuredPath).isFile())
        return configuredPath;

    const QString exePath = QDir::fromNativeSeparators(QCoreApplication::applicationFilePath());
    if (!exePath.isEmpty()) {
        const QString candidate = QFileInfo(exePath).absolutePath() + QLatin1Char('/')
                                  + kFfmpegName;
        const bool exists = QFileInfo(candidate).isFile();
        qCDebug(VideoLog::videoCreator) << "resolveFfmpegPath: exe=" << exePath
                                        << "candidate=" << candidate << "exists=" << yesNo(exists);
        if (exists)
            return candidate;
    }
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString fallback = appDir + QLatin1Char('/') + kFfmpegName;
    const bool exists = QFileInfo(fallback).isFile();
    qCDebug(VideoLog::videoCreator)
        << "resolveFfmpegPath fallback: appDir=" << appDir << "exists=" << yesNo(exists);
    if (exists)
        return fallback;
    return kFfmpegName;
}

// Runs ffmpeg to its end and returns "" or an error text. It gives no progress while waiting,
// which is why the slide show drives its own process instead.
QString runFfmpeg(const QString &program, const QStringList &arguments, const Limits &limits)
{
    QProcess process;
    // ffmpeg logs to standard error. Merging the channels lets the single readAll() below pick
    // that text up for the failure message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(limits.startMs))
        return QStringLiteral("Failed to start ffmpeg: %1").arg(process.errorString());
    // waitForFinished() also returns false when the process has already ended, so the state is
    // checked too; otherwise a very quick run could be reported as a timeout.
    if (!process.waitForFinished(limits.finishMs) && process.state() != QProcess::NotRunning) {
        process.kill();
        // Gives the killed process time to go away and let go of its files, since callers delete
        // the work folder right after this returns.
        process.waitForFinished(3000);
        return QStringLiteral("ffmpeg timed out");
    }
    const QString output = QString::fromLocal8Bit(process.readAll());
    const bool crashed = process.exitStatus() == QProcess::CrashExit;
    // The exit code means nothing after a crash, so -1 stands in for it and the crash takes the
    // failure path.
    const int exitCode = crashed ? -1 : process.exitCode();
    if (exitCode != 0) {
        return QStringLiteral("ffmpeg failed (exit %1):\n%2")
            .arg(exitCode)
            .arg(output.right(kFailureTailChars));
    }
    return QString();
}

void removeTempDir(const QString &path)
{
    QDir dir(path);
    // The empty check matters: a QDir made from an empty path stands for the current directory,
    // and removeRecursively() would then delete that.
    if (!path.isEmpty() && dir.exists())
        dir.removeRecursively();
}

// Each side is chosen by itself: a setting above zero wins, otherwise the first photo's side is
// used, so setting only one side changes the shape. The long edge only shrinks. A 1000x750 photo
// with long edge 500 gets scale 0.5, so 500x375, and the last step makes it 500x374 because the
// encoder's pixel format needs even sides.
QSize slideshowFrameSize(const QSize &firstImage, int frameWidth, int frameHeight, int longEdge)
{
    int width = frameWidth > 0 ? frameWidth : firstImage.width();
    int height = frameHeight > 0 ? frameHeight : firstImage.height();
    const int longer = std::max(width, height);
    if (longEdge > 0 && longEdge < longer) {
        const double scale = double(longEdge) / double(longer);
        width = int(width * scale);
        height = int(height * scale);
    }
    return QSize(width - width % 2, height - height % 2);
}

int evenScaled(int value, double scale)
{
    // 335 at scale 0.5 is 167.5, cut to 167, then lowered to 166. Results below 2, zero included,
    // are raised to 2.
    int result = int(value * scale);
    result -= result % 2;
    return std::max(result, 2);
}

// Builds the overlay chain for the final pass. Input 0 is the background, inputs 1 to n are the
// slot clips in list order and input n + 1 is the frame picture, so the caller must add its -i
// arguments in just that order. Two clips and a frame give
// [0:v][1:v]overlay=x:y[t0];[t0][2:v]overlay=x:y[t1];[3:v]scale=w:h[fr];[t1][fr]overlay=0:0[vout].
// Later slots cover earlier ones where they overlap, and the frame lies on top.
QString processFilterGraph(const QList<QRect> &slotRectsScaled, int canvasW, int canvasH,
                           bool withFrame)
{
    QString graph;
    QString previous = QStringLiteral("[0:v]");
    const int clips = slotRectsScaled.size();
    for (int k = 0; k < clips; ++k) {
        // The last step of the chain has to be named [vout], because the caller maps that label.
        // With a frame to come, the last clip keeps a numbered label and the frame's overlay takes
        // [vout].
        const QString label = (k == clips - 1 && !withFrame) ? QStringLiteral("[vout]")
                                                             : QStringLiteral("[t%1]").arg(k);
        graph += QStringLiteral("%1[%2:v]overlay=%3:%4%5;")
                     .arg(previous)
                     .arg(k + 1)
                     .arg(slotRectsScaled.at(k).x())
                     .arg(slotRectsScaled.at(k).y())
                     .arg(label);
        previous = label;
    }
    if (withFrame) {
        graph += QStringLiteral("[%1:v]scale=%2:%3[fr];%4[fr]overlay=0:0[vout]")
                     .arg(clips + 1)
                     .arg(canvasW)
                     .arg(canvasH)
                     .arg(previous);
    } else if (clips == 0) {
        // With nothing to lay over the background, the null filter passes it through unchanged, so
        // that [vout] still exists for the caller to map.
        graph = QStringLiteral("[0:v]null[vout]");
    }
    // Each clip step ends in a semicolon to separate it from the next. When no frame follows, the
    // last one separates nothing and is cut off.
    if (graph.endsWith(QLatin1Char(';')))
        graph.chop(1);
    return graph;
}

QString timelapseFilter(int fps, int longEdge)
{
    const QString rate = QStringLiteral("fps=%1").arg(fps);
    if (longEdge <= 0)
        return rate;
    // The box is the smaller of the source side and the limit, so frames are never enlarged. With
    // limit 1280, a 4000x3000 frame gets a 1280x1280 box and comes out as 1280x960, while a
    // 640x480 one stays as it is. The commas inside min() are escaped because a plain comma would
    // end the filter; the last one does so on purpose, before the fps filter.
    return QStringLiteral("scale='min(iw\\,%1)':'min(ih\\,%1)':"
                          "force_original_aspect_ratio=decrease:force_divisible_by=2,")
               .arg(longEdge)
           + rate;
}

// Shows the photos in order, twice over, at 0.4 seconds each. imagePaths must not be empty, since
// its first entry is read without a check and sets the frame size for the whole video.
QString encodeSlideshow(const QStringList &imagePaths, const QString &outputPath, int fps,
                        int longEdge, const Settings &settings, const Progress &progress)
{
    const QString ffmpeg = resolveFfmpegPath(settings.ffmpegPath);
    if (!passesGate(ffmpeg))
        return notFoundMessage();
    // These checks come before the work folder is made, so their early returns have nothing to
    // clean up.
    for (const QString &path : imagePaths) {
        if (!QFileInfo::exists(path))
            return QStringLiteral("Image not found: %1").arg(path);
    }
    QDir().mkpath(QFileInfo(outputPath).absolutePath());

    // The header is enough for the frame size; the pixels are decoded below.
    const QSize firstSize = QImageReader(imagePaths.first()).size();
    if (!firstSize.isValid())
        return QStringLiteral("Cannot load first image: %1").arg(imagePaths.first());
    const QSize size = slideshowFrameSize(firstSize, settings.frameWidth, settings.frameHeight,
                                          longEdge);
    const int width = size.width();
    const int height = size.height();
    qCDebug(VideoLog::videoCreator)
        << "Frame size:" << width << "x" << height << "| FPS:" << fps << "| CRF:" << settings.crf;

    progress(5);
    const QString workDir = makeWorkDir(QStringLiteral("/tmp_video_"), QStringLiteral("/zq_"));
    qCDebug(VideoLog::videoCreator) << "tempDir:" << workDir;

    // Decoding, scaling and JPEG encoding dominate the job's own time, so the
    // frames are prepared in parallel; files and progress then follow in order.
    QList<int> indexes;
    for (int i = 0; i < imagePaths.size(); ++i)
        indexes << i;
    // The call blocks until the last photo is done, so the lambda can use the local variables by
    // reference. Results come back in index order whichever thread finishes first, and all the
    // encoded frames are in memory at once.
    const QList<PreparedFrame> prepared = QtConcurrent::blockingMapped(indexes, [&](int i) {
        return prepareFrame(imagePaths.at(i), size);
    });

    QStringList frames;
    const int count = imagePaths.size();
    for (int i = 0; i < count; ++i) {
        const PreparedFrame &frame = prepared.at(i);
        if (frame.unreadable) {
            // The header gave a size above, but the pixels can still fail to decode. That ends the
            // job for the first photo; later ones are left out and the video gets shorter.
            if (i == 0) {
                removeTempDir(workDir);
                return QStringLiteral("Cannot load first image: %1").arg(imagePaths.first());
            }
            qCWarning(VideoLog::videoCreator) << "Skipping unreadable:" << imagePaths.at(i);
            continue;
        }
        if (frame.jpeg.isEmpty()) {
            removeTempDir(workDir);
            return QStringLiteral("Failed to encode JPEG for frame %1").arg(i);
        }
        // The number is the photo's index padded to four digits, so index 7 gives frame_0007.jpg.
        // A skipped photo leaves a gap in the numbers, which does no harm because the concat list
        // names each file.
        const QString framePath =
            QStringLiteral("%1/frame_%2.jpg").arg(workDir).arg(i, 4, 10, QLatin1Char('0'));
        const QString error = writeFrame(framePath, frame.jpeg, i);
        if (!error.isEmpty()) {
            removeTempDir(workDir);
            return error;
        }
        frames << framePath;
        // Moves from 5 to 30: with 10 photos, the first gives 5 + 25 / 10 = 7 in whole numbers and
        // the last gives 30.
        progress(5 + (25 * (i + 1)) / count);
    }
    if (frames.isEmpty()) {
        removeTempDir(workDir);
        return QStringLiteral("No valid images to encode");
    }

    // The sequence plays twice; the last file line has no duration after it,
    // so the demuxer shows the last frame for its full time.
    QString list;
    // Three frames A, B, C give the file lines A B C A B C and then C once more; the first six
    // carry a duration, about 2.4 seconds in total.
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString &frame : qAsConst(frames)) {
            list += concatFileLine(frame) + QLatin1Char('\n');
            list += QStringLiteral("duration 0.4\n");
        }
    }
    list += concatFileLine(frames.last()) + QLatin1Char('\n');
    const QString listPath = workDir + QStringLiteral("/concat_list.txt");
    if (!writeTextFile(listPath, list)) {
        removeTempDir(workDir);
        return QStringLiteral("Cannot create concat list file");
    }

    progress(35);
    // An old video at this path must go first, or the existence check after the run could take it
    // for the new one.
    QFile::remove(outputPath);
    const QStringList arguments = concatListToMp4Arguments(
        listPath, QStringLiteral("fps=%1").arg(fps), settings.crf, outputPath);

    qCDebug(VideoLog::videoCreator) << "tempDir:" << workDir;
    qCDebug(VideoLog::videoCreator) << "listPath:" << listPath;
    qCDebug(VideoLog::videoCreator) << "FFmpeg path:" << ffmpeg;
    qCDebug(VideoLog::videoCreator) << "FFmpeg args:" << arguments.join(QLatin1Char(' '));
    {
        QFile readBack(listPath);
        if (readBack.open(QIODevice::ReadOnly | QIODevice::Text))
            qCDebug(VideoLog::videoCreator).noquote()
                << "concat_list.txt:\n" + QString::fromUtf8(readBack.readAll());
    }
    for (const QString &frame : qAsConst(frames)) {
        const QFileInfo info(frame);
        qCDebug(VideoLog::videoCreator)
            << "frame:" << frame << "exists=" << yesNo(info.exists()) << "size=" << info.size();
    }

    // Started here and not through runFfmpeg, because the output has to be read during the run to
    // turn ffmpeg's frame counter into progress.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ffmpeg, arguments);
    if (!process.waitForStarted(settings.limits.startMs)) {
        removeTempDir(workDir);
        return QStringLiteral("Failed to start ffmpeg: %1").arg(process.errorString());
    }

    // The number of video frames to expect: 10 photos at 30 fps give 2 * 10 * 0.4 * 30 = 240. The
    // minimum of 1 keeps the division below from dividing by zero.
    const int expected = std::max(1, int(2 * frames.size() * kSlideSeconds * fps));
    static const QRegularExpression frameCount(QStringLiteral("frame=\\s*(\\d+)"));
    int last = 35;
    bool finished = false;
    for (int round = 0; round < settings.limits.pollRounds; ++round) {
        if (process.waitForFinished(settings.limits.pollMs)
            || process.state() == QProcess::NotRunning) {
            finished = true;
            break;
        }
        // readAll() takes the text out of the process, so each poll sees only what is new, and the
        // output read after the loop holds just what came since the last poll.
        const QString output = QString::fromLocal8Bit(process.readAll());
        const QRegularExpressionMatch match = frameCount.match(output);
        if (!match.hasMatch())
            continue;
        const int frameNumber = match.captured(1).toInt();
        // Maps the encoding onto 35 to 95: frame 120 of 240 gives 35 + 30 = 65. Only a higher
        // value is reported, so the bar does not step back, and values above 95 are held back
        // because the output is still to be checked.
        const int percent = 35 + int(double(frameNumber) / expected * 60.0);
        if (percent > last && percent <= 95) {
            progress(percent);
            last = percent;
        }
    }
    if (!finished) {
        // With the default limits this is 500 * 600 = 300000 ms, reported as 300s.
        const int limitMs = settings.limits.pollMs * settings.limits.pollRounds;
        qCCritical(VideoLog::videoCreator)
            << "FFmpeg encode timed out after" << limitMs << "ms — killing process";
        process.kill();
        process.waitForFinished(3000);
        removeTempDir(workDir);
        return QStringLiteral("FFmpeg encoding timed out after %1s and was killed")
            .arg(limitMs / 1000);
    }

    const QString output = QString::fromLocal8Bit(process.readAll());
    const int exitCode = process.exitStatus() == QProcess::CrashExit ? -1 : process.exitCode();
    qCDebug(VideoLog::videoCreator) << "FFmpeg exit:" << exitCode;
    qCDebug(VideoLog::videoCreator).noquote() << "FFmpeg output:\n" + output;
    // Done before the result is looked at, so success and both errors below share this one
    // cleanup; the output has been read by now and the frames are no longer needed.
    removeTempDir(workDir);
    if (exitCode != 0) {
        qCCritical(VideoLog::videoCreator) << "FFmpeg failed (exit" << exitCode << "):" << output;
        return QStringLiteral("FFmpeg encoding failed (exit code %1).\n%2")
            .arg(exitCode)
            .arg(output.right(kSlideshowTailChars));
    }
    if (!QFileInfo::exists(outputPath))
        return QStringLiteral("FFmpeg exited OK but output file not found: %1").arg(outputPath);
    progress(100);
    qCDebug(VideoLog::videoCreator) << "FFmpeg encode complete:" << outputPath
                                    << "| Size:" << kiloBytes(outputPath).toLongLong() << "KB";
    return QString();
}

namespace {

// One slot's captured frames with their times in milliseconds. The two lists run in parallel:
// stamps.at(k) belongs to frames.at(k), so they must grow together.
struct SlotRecording
{
    QStringList frames;
    QList<qint64> stamps;
    double duration() const
    {
        // The time from the first to the last frame: stamps 1000, 1500 and 3000 give 2.0 seconds.
        // A single frame spans no time and gives 0.
        return frames.size() >= 2 ? (stamps.last() - stamps.first()) / 1000.0 : 0.0;
    }
};

// Reads lines of a file name, a space and a time stamp. A manifest that cannot be opened gives an
// empty recording, not an error, and the slot then falls back to its still photo or to black.
SlotRecording readSlotRecording(const QString &slotDir)
{
    SlotRecording recording;
    QFile manifest(slotDir + QStringLiteral("/manifest.txt"));
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text))
        return recording;
    while (!manifest.atEnd()) {
        const QString line = QString::fromUtf8(manifest.readLine()).trimmed();
        if (line.isEmpty())
            continue;
        // Splitting at the last space lets file names contain spaces: "a b.jpg 1500" gives "a
        // b.jpg" and 1500. A line with no space, or with nothing before it, is ignored.
        const int space = line.lastIndexOf(QLatin1Char(' '));
        if (space <= 0)
            continue;
        const QString path = slotDir + QLatin1Char('/') + line.left(space);
        // A frame whose file is gone is dropped together with its stamp, which keeps the lists
        // aligned; the frame before it is then shown until the next one that exists.
        if (!QFileInfo::exists(path))
            continue;
        recording.frames << path;
        recording.stamps << line.mid(space + 1).toLongLong();
    }
    return recording;
}

QString seconds3(double value)
{
    // Fixed notation with a point as the decimal sign whatever the user's locale, which is the
    // form ffmpeg's options and lists read.
    return QString::number(value, 'f', 3);
}

const QStringList &x264Tail()
{
    static const QStringList tail{"-vcodec", "libx264", "-pix_fmt", "yuv420p"};
    return tail;
}

} // namespace

// Works in two stages: each slot is first encoded to its own clip, all of the same length and cut
// to the slot's size, then one more run lays the clips and the optional frame picture over a white
// canvas. The index ties everything together: slot i reads folder slot_i and stillPhotos entry i,
// becomes clip_i.mp4, and is input i + 1 of the final run.
QString encodeProcessVideo(const QVariantList &slotRects, int canvasW, int canvasH,
                           const QStringList &stillPhotos, const QString &framePng,
                           const QString &recordingBaseDir, const QString &outputPath, int fps,
                           int longEdge, const Settings &settings, const Progress &progress)
{
    const QString ffmpeg = resolveFfmpegPath(settings.ffmpegPath);
    if (!passesGate(ffmpeg))
        return notFoundMessage();
    if (canvasW <= 0 || canvasH <= 0)
        return QStringLiteral("Invalid canvas size %1x%2").arg(canvasW).arg(canvasH);

    progress(3);
    const int longer = std::max(canvasW, canvasH);
    // One factor serves the canvas and the slots, so the layout keeps its proportions. A 2000x1000
    // canvas with long edge 1000 gets 0.5; a limit of zero, or one not below the canvas, gives
    // 1.0, so nothing is enlarged.
    const double scale = (longEdge > 0 && longEdge < longer) ? double(longEdge) / longer : 1.0;
    const int videoW = evenScaled(canvasW, scale);
    const int videoH = evenScaled(canvasH, scale);
    QList<QRect> slotRectsScaled;
    for (const QVariant &value : slotRects) {
        const QVariantMap rect = value.toMap();
        slotRectsScaled << QRect(evenScaled(rect.value("x").toInt(), scale),
                                 evenScaled(rect.value("y").toInt(), scale),
                                 evenScaled(rect.value("w").toInt(), scale),
                                 evenScaled(rect.value("h").toInt(), scale));
    }

    QDir().mkpath(QFileInfo(outputPath).absolutePath());
    const QString workDir = makeWorkDir(QStringLiteral("/tmp_pvideo_"), QStringLiteral("/zqp_"));

    QList<SlotRecording> recordings;
    double total = 0.0;
    for (int i = 0; i < slotRectsScaled.size(); ++i) {
        recordings << readSlotRecording(QStringLiteral("%1/slot_%2").arg(recordingBaseDir).arg(i));
        // The longest recording sets the length of the whole video, so all recordings have to be
        // read before the first clip can be made.
        total = std::max(total, recordings.last().duration());
    }
    // With no usable recording there is no time span to go by, so a video of stills or black slots
    // lasts 4 seconds.
    if (total < 0.1)
        total = 4.0;
    const QString length = seconds3(total);
    progress(10);

    const QString crf = QString::number(settings.crf);
    const QStringList encodeTail{"-crf", crf, "-preset", "fast"};
    QStringList clips;
    const int slotCount = slotRectsScaled.size();
    for (int i = 0; i < slotCount; ++i) {
        const QRect &slot = slotRectsScaled.at(i);
        const QString clipPath = QStringLiteral("%1/clip_%2.mp4").arg(workDir).arg(i);
        // Scales until the slot is covered, then cuts the overhang from the centre, so pictures
        // are not distorted. setsar=1 sets square pixels, since rounding in the scaling could
        // otherwise leave a slightly different pixel shape. %1 and %2 each occur twice, and one
        // arg() fills both places.
        const QString slotFilter =
            QStringLiteral("scale=%1:%2:force_original_aspect_ratio=increase,crop=%1:%2,setsar=1")
                .arg(slot.width())
                .arg(slot.height());
        const SlotRecording &recording = recordings.at(i);
        QStringList arguments;
        // Two frames are the minimum, because how long a frame shows comes from the distance to
        // the next stamp. A recording with one frame is treated like none.
        if (recording.frames.size() >= 2) {
            QString list;
            const int count = recording.frames.size();
            for (int k = 0; k < count; ++k) {
                // Equal or backward stamps still get 0.001, as the list needs a positive time, and
                // the last frame, with no successor, gets 0.1. Stamps 0, 500, 500 give 0.500,
                // 0.001 and 0.100.
                const double duration =
                    k < count - 1
                        ? std::max((recording.stamps.at(k + 1) - recording.stamps.at(k)) / 1000.0,
                                   0.001)
                        : 0.1;
                list += concatFileLine(QDir::fromNativeSeparators(recording.frames.at(k))) + '\n';
                list += QStringLiteral("duration ") + seconds3(duration) + '\n';
            }
            list += concatFileLine(QDir::fromNativeSeparators(recording.frames.last())) + '\n';
            const QString listPath = QStringLiteral("%1/list_%2.txt").arg(workDir).arg(i);
            if (!writeTextFile(listPath, list)) {
                removeTempDir(workDir);
                return QStringLiteral("Cannot write slot concat list");
            }
            // A recording shorter than the longest one holds its last frame for the rest: at 3.0
            // of 5.0 seconds, tpad adds 2.000. The -t option then cuts the clip to the common
            // length.
            const double pad = std::max(total - recording.duration(), 0.0);
            arguments = QStringList{
                "-y",
                "-f",
                "concat",
                "-safe",
                "0",
                "-i",
                listPath,
                "-vf",
                slotFilter
                    + QStringLiteral(",tpad=stop_mode=clone:stop_duration=%1").arg(seconds3(pad))
                    + QStringLiteral(",fps=%1").arg(fps),
                "-t",
                length};
        } else if (i < stillPhotos.size() && !stillPhotos.at(i).isEmpty()
                   && QFileInfo::exists(stillPhotos.at(i))) {
            // "-loop 1" repeats the picture without end, so -t is what stops this clip.
            arguments = QStringList{"-y",
                                    "-loop",
                                    "1",
                                    "-i",
                                    QDir::fromNativeSeparators(stillPhotos.at(i)),
                                    "-vf",
                                    slotFilter + QStringLiteral(",fps=%1").arg(fps),
                                    "-t",
                                    length};
        } else {
            // A slot with neither recording nor photo still gets a clip, in black; leaving it out
            // would shift the input numbers that the filter graph relies on.
            arguments = QStringList{"-y", "-f", "lavfi", "-i",
                                    QStringLiteral("color=black:s=%1x%2:d=%3:r=%4")
                                        .arg(slot.width())
                                        .arg(slot.height())
                                        .arg(length)
                                        .arg(fps)};
        }
        arguments << x264Tail() << encodeTail << clipPath;
        // The time limit applies to each run by itself, so the whole job may take as long as the
        // limit times the number of slots plus one.
        const QString result = runFfmpeg(ffmpeg, arguments, settings.limits);
        if (!result.isEmpty()) {
            removeTempDir(workDir);
            return QStringLiteral("Slot %1 clip failed: %2").arg(i).arg(result);
        }
        clips << clipPath;
        // Clips cover 10 to 60: with 4 slots, the first gives 10 + 50 / 4 = 22 and the last gives
        // 60.
        progress(10 + (50 * (i + 1)) / slotCount);
    }

    progress(70);
    QFile::remove(outputPath);
    // A frame picture that does not exist is left out without an error. This one flag steers both
    // the graph and the input list below, which must agree on whether the extra input is there.
    const bool withFrame = !framePng.isEmpty() && QFileInfo::exists(framePng);
    const QString graph = processFilterGraph(slotRectsScaled, videoW, videoH, withFrame);
    QStringList arguments{"-y", "-f", "lavfi", "-i",
                          QStringLiteral("color=white:s=%1x%2:d=%3:r=%4")
                              .arg(videoW)
                              .arg(videoH)
                              .arg(length)
                              .arg(fps)};
    // The order of these inputs is what the graph's numbers refer to: canvas first, then the clips
    // by slot, then the frame.
    for (const QString &clip : qAsConst(clips))
        arguments << "-i" << QDir::fromNativeSeparators(clip);
    if (withFrame)
        arguments << "-i" << QDir::fromNativeSeparators(framePng);
    arguments << "-filter_complex" << graph << "-map"
              << "[vout]"
              << "-t" << length << x264Tail() << encodeTail << "-movflags"
              << "+faststart" << outputPath;

    qCDebug(VideoLog::videoCreator)
        << "process video T=" << length << "| Wv x Hv =" << videoW << "x" << videoH
        << "| slots:" << clips.size() << "| frame overlay:" << yesNo(withFrame);
    qCDebug(VideoLog::videoCreator) << "filter_complex:" << graph;
    const QString result = runFfmpeg(ffmpeg, arguments, settings.limits);
    removeTempDir(workDir);
    if (!result.isEmpty()) {
        qCCritical(VideoLog::videoCreator) << "process video composite failed:" << result;
        return QStringLiteral("Process video composite failed: %1").arg(result);
    }
    if (!QFileInfo::exists(outputPath))
        return QStringLiteral("ffmpeg exited OK but output not found: %1").arg(outputPath);
    progress(100);
    qCDebug(VideoLog::videoCreator) << "process video complete:" << outputPath
                                    << "| Size:" << kiloBytes(outputPath).toLongLong() << "KB";
    return QString();
}

// Joins the recorded frames at an even pace, one per output frame, whatever times they were
// captured at. fps must be above zero, since the frame duration is 1 / fps.
QString encodeTimelapse(const QString &framesDir, const QString &manifestPath,
                        const QString &outputPath, int fps, int longEdge, const Settings &settings,
                        const Progress &progress)
{
    const QString ffmpeg = resolveFfmpegPath(settings.ffmpegPath);
    if (!passesGate(ffmpeg))
        return notFoundMessage();

    QFile manifest(manifestPath);
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("Cannot read timelapse manifest: %1").arg(manifestPath);
    QStringList frames;
    while (!manifest.atEnd()) {
        const QString line = QString::fromUtf8(manifest.readLine()).trimmed();
        if (line.isEmpty())
            continue;
        const int space = line.lastIndexOf(QLatin1Char(' '));
        // The text after the last space is dropped, and a line without a space counts as a bare
        // file name. Entries whose file no longer exists are left out, which shortens the video
        // instead of failing it.
        const QString name = space >= 0 ? line.left(space) : line;
        const QString path = QDir(framesDir).filePath(name);
        if (QFileInfo::exists(path))
            frames << QDir::fromNativeSeparators(path);
    }
    manifest.close();
    if (frames.isEmpty())
        return QStringLiteral("No timelapse frames recorded");

    progress(10);
    const QString workDir = makeWorkDir(QStringLiteral("/tmp_timelapse_"), QStringLiteral("/zqt_"));
    QDir().mkpath(QFileInfo(outputPath).absolutePath());

    // At 30 fps this is 0.0333. The fps filter in the arguments then puts the frames on the exact
    // output rate, so the rounding to four places does not build up into a different rate.
    const QString duration = QString::number(1.0 / fps, 'f', 4);
    QString list;
    for (const QString &frame : qAsConst(frames)) {
        list += concatFileLine(frame) + QLatin1Char('\n');
        list += QStringLiteral("duration ") + duration + QLatin1Char('\n');
    }
    list += concatFileLine(frames.last()) + QLatin1Char('\n');
    const QString listPath = workDir + QStringLiteral("/concat_list.txt");
    if (!writeTextFile(listPath, list)) {
        removeTempDir(workDir);
        return QStringLiteral("Cannot create timelapse concat list file");
    }

    progress(30);
    QFile::remove(outputPath);
    const QStringList arguments = concatListToMp4Arguments(listPath, timelapseFilter(fps, longEdge),
                                                           settings.crf, outputPath);
    qCDebug(VideoLog::videoCreator) << "timelapse frames:" << frames.size() << "| outputFps:" << fps
                                    << "| args:" << arguments.join(QLatin1Char(' '));
    // Blocks for the whole encode, so progress stays at 30 until the jump to 100 at the end.
    const QString result = runFfmpeg(ffmpeg, arguments, settings.limits);
    removeTempDir(workDir);
    if (!result.isEmpty()) {
        qCCritical(VideoLog::videoCreator) << "timelapse encode failed:" << result;
        return QStringLiteral("Timelapse encode failed: %1").arg(result);
    }
    if (!QFileInfo::exists(outputPath))
        return QStringLiteral("ffmpeg exited OK but timelapse output not found: %1")
            .arg(outputPath);
    progress(100);
    qCDebug(VideoLog::videoCreator) << "timelapse complete:" << outputPath
                                    << "| Size:" << kiloBytes(outputPath).toLongLong() << "KB";
    return QString();
}

} // namespace VideoJobs
