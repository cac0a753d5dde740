#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace FuzzSupport {

// Parsers log every refusal: the messages are dropped so the fuzzer's own output
// stays readable and fast.
inline void quiet()
{
    static const bool installed = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return true;
    }();
    (void)installed;
}

// Parsers that read files get the input through one file per fuzzing process.
inline QString writeInput(const uint8_t *data, size_t size, const char *suffix)
{
    static const QString path =
        QDir::tempPath()
        + QStringLiteral("/booth_fuzz_%1%2").arg(::getpid()).arg(QString::fromLatin1(suffix));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}

} // namespace FuzzSupport
