#include "seriallink.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr int kWriteTimeoutMs = 50;
constexpr char kMark = '\xFF';
} // namespace

SerialLink::SerialLink(int fd)
    : m_fd(fd)
{
}

SerialLink::~SerialLink()
{
    close();
}

void SerialLink::close()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

QString SerialLink::devicePath(const QString &name)
{
    return name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
}

std::unique_ptr<SerialLink> SerialLink::open(const QString &name, int *errorCode)
{
    const QByteArray path = devicePath(name).toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errorCode)
            *errorCode = errno;
        return nullptr;
    }
    // No sharing: a port held by another open (the scan's probe, another
    // program) must fail here, as it would for an exclusive open elsewhere.
    if (!::isatty(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = ::isatty(fd) ? errno : ENOTTY;
        ::close(fd);
        if (errorCode)
            *errorCode = error;
        return nullptr;
    }
    ::ioctl(fd, TIOCEXCL);
    return std::unique_ptr<SerialLink>(new SerialLink(fd));
}

SerialLink::ConfigureStep SerialLink::configure()
{
    termios settings{};
    if (::tcgetattr(m_fd, &settings) != 0)
        return ConfigureStep::GetState;
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, B9600);
    ::cfsetospeed(&settings, B9600);
    settings.c_cflag &= ~(CSIZE | PARODD | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | PARENB | CLOCAL | CREAD;
    settings.c_iflag &= ~(IGNPAR | IXON | IXOFF | IXANY);
    settings.c_iflag |= INPCK | PARMRK;
    // Reads return at once with whatever is buffered.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (::tcsetattr(m_fd, TCSANOW, &settings) != 0) {
        // A pseudo-terminal (a simulated device) has no parity to set; real
        // ports must take the full line settings.
        const char *name = ::ttyname(m_fd);
        if (!name || qstrncmp(name, "/dev/pts/", 9) != 0)
            return ConfigureStep::SetState;
        settings.c_cflag &= ~PARENB;
        if (::tcsetattr(m_fd, TCSANOW, &settings) != 0)
            return ConfigureStep::SetState;
    }
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return ConfigureStep::SetTimeouts;
    return ConfigureStep::Ok;
}

void SerialLink::purge(bool receiveOnly)
{
    ::tcflush(m_fd, receiveOnly ? TCIFLUSH : TCIOFLUSH);
    m_pendingMark.clear();
}

bool SerialLink::writeByte(quint8 byte, int *errorCode)
{
    if (m_fd < 0) {
        if (errorCode)
            *errorCode = EBADF;
        return false;
    }
    if (m_writeFilter && !m_writeFilter(byte)) {
        if (errorCode)
            *errorCode = EIO;
        return false;
    }
    pollfd descriptor{m_fd, POLLOUT, 0};
    const int ready = ::poll(&descriptor, 1, kWriteTimeoutMs);
    if (ready <= 0 || (descriptor.revents & (POLLERR | POLLHUP | POLLNVAL))) {
        if (errorCode)
            *errorCode = ready == 0 ? ETIMEDOUT : (ready < 0 ? errno : EIO);
        return false;
    }
    const ssize_t written = ::write(m_fd, &byte, 1);
    if (written != 1) {
        if (errorCode)
            *errorCode = written < 0 ? errno : EIO;
        return false;
    }
    return true;
}

QByteArray SerialLink::read(int maxBytes)
{
    if (m_fd < 0)
        return QByteArray();
    QByteArray raw(maxBytes, Qt::Uninitialized);
    const ssize_t count = ::read(m_fd, raw.data(), size_t(maxBytes));
    if (count <= 0)
        return QByteArray();
    raw.truncate(int(count));
    return stripErrorMarks(raw, &m_pendingMark, &m_flags);
}

QByteArray SerialLink::stripErrorMarks(const QByteArray &raw, QByteArray *pending, quint32 *flags)
{
    const QByteArray input = *pending + raw;
    pending->clear();
    QByteArray out;
    out.reserve(input.size());
    for (int i = 0; i < input.size(); ++i) {
        if (input.at(i) != kMark) {
            out.append(input.at(i));
            continue;
        }
        if (i + 1 >= input.size()) { // the rest of the mark comes with the next read
            *pending = input.mid(i);
            break;
        }
        if (input.at(i + 1) == kMark) { // an escaped 0xFF data byte
            out.append(kMark);
            ++i;
            continue;
        }
        if (input.at(i + 1) == '\0') {
            if (i + 2 >= input.size()) {
                *pending = input.mid(i);
                break;
            }
            // A byte received with a parity or framing error: dropped.
            *flags |= ParityError;
            i += 2;
            continue;
        }
        out.append(input.at(i));
    }
    return out;
}

quint32 SerialLink::takeErrorFlags()
{
    // Parity and framing errors arrive as marks in the data; overruns only
    // show in the driver's counters (a pseudo-terminal has none).
    serial_icounter_struct counters{};
    if (::ioctl(m_fd, TIOCGICOUNT, &counters) == 0) {
        if (m_overrunCount >= 0 && counters.overrun + counters.buf_overrun > m_overrunCount)
            m_flags |= OverrunError;
        m_overrunCount = counters.overrun + counters.buf_overrun;
    }
    const quint32 flags = m_flags;
    m_flags = 0;
    return flags;
}

void SerialLink::setDtr(bool on)
{
    int bits = TIOCM_DTR;
    // Not every device has modem lines (a pseudo-terminal has none): ignored.
    ::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bits);
}
