#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// One open serial port for the banknote validator: exclusive, raw bytes,
// reads that never wait and one-byte writes bounded to 50 ms. Not a QObject,
// so an open port can be handed from a worker thread to the GUI thread.
class SerialLink
{
public:
    // Line error flags, as one bit each.
    enum ErrorFlag : quint32 {
        OverrunError = 0x0002,
        ParityError = 0x0004,
        FramingError = 0x0008,
    };
    enum class ConfigureStep { Ok, GetState, SetState, SetTimeouts };

    ~SerialLink();

    // Opens the port exclusively; a plain name is looked up under /dev.
    // On failure returns nullptr and the system's error code.
    static std::unique_ptr<SerialLink> open(const QString &name, int *errorCode);
    static QString devicePath(const QString &name);

    // 9600 baud, 8 data bits, even parity checked, 1 stop bit, raw bytes.
    ConfigureStep configure();
    void purge(bool receiveOnly);
    bool writeByte(quint8 byte, int *errorCode);
    // Up to maxBytes of what is buffered; never waits. Empty when nothing is
    // there or the read failed.
    QByteArray read(int maxBytes);
    // Line errors seen since the last call (parity and framing marks in the
    // data, overruns from the driver's counters), then cleared.
    quint32 takeErrorFlags();
    void setDtr(bool on);
    void close();

    // Removes the driver's parity marks (0xFF 0x00 x) from raw input and
    // undoubles escaped 0xFF bytes; marks found set ParityError.
    // Test seam: a write whose byte the filter refuses fails as a real one would.
    using WriteFilter = std::function<bool(quint8)>;
    void setWriteFilter(WriteFilter filter) { m_writeFilter = std::move(filter); }

    static QByteArray stripErrorMarks(const QByteArray &raw, QByteArray *pending, quint32 *flags);

private:
    explicit SerialLink(int fd);
    int m_fd = -1;
    quint32 m_flags = 0;
    QByteArray m_pendingMark; // an incomplete mark at the end of the last read
    int m_overrunCount = -1;
    WriteFilter m_writeFilter;
};
