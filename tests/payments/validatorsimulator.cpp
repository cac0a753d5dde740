/*
 * Plays the device end of a serial line by running socat with two linked pseudo-terminals and
 * opening the ".device" one itself. Until attach() succeeds there is no descriptor and write()
 * drops its bytes. From then on a socket notifier passes host bytes to onReadable(), so replies
 * need a running event loop. The escrow flag joins the two directions: insertBill() sets it and a
 * later host byte settles it.
 */
#include "validatorsimulator.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

ValidatorSimulator::ValidatorSimulator(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
{
}

ValidatorSimulator::~ValidatorSimulator()
{
    vanish();
}

bool ValidatorSimulator::attach(const QString &portName)
{
    vanish();
    m_portPath = m_folder + QLatin1Char('/') + portName;
    const QString devicePath = m_portPath + QStringLiteral(".device");
    m_socat.start(QStringLiteral("socat"),
                  // ignoreeof: the booth closing and reopening its end must not
                  // end the pair, as unplugging would.
                  {QStringLiteral("pty,raw,echo=0,ignoreeof,link=%1").arg(m_portPath),
                   QStringLiteral("pty,raw,echo=0,link=%1").arg(devicePath)});
    QElapsedTimer clock;
    clock.start();
    // socat makes the links some time after it starts, so this blocks until both exist, for at
    // most 5 seconds.
    while (clock.elapsed() < 5000
           && !(QFileInfo::exists(m_portPath) && QFileInfo::exists(devicePath)))
        QThread::msleep(10);
    if (!QFileInfo::exists(devicePath))
        return false;
    m_fd = ::open(QFile::encodeName(devicePath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0)
        return false;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ValidatorSimulator::onReadable);
    // m_silent is not reset, so a silence set before attaching still holds.
    m_enabled = false;
    m_inEscrow = false;
    m_trace.clear();
    m_stacked = 0;
    return true;
}

void ValidatorSimulator::vanish()
{
    // The notifier must go before its descriptor is closed, or it would watch a dead or reused
    // number.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_socat.state() != QProcess::NotRunning) {
        m_socat.terminate();
        if (!m_socat.waitForFinished(3000))
            m_socat.kill();
        m_socat.waitForFinished(3000);
    }
}

QByteArray ValidatorSimulator::traceWithoutPolls() const
{
    QByteArray result = m_trace;
    result.replace('\x0C', QByteArray());
    return result;
}

void ValidatorSimulator::write(const QByteArray &bytes)
{
    if (m_fd >= 0)
        ::write(m_fd, bytes.constData(), size_t(bytes.size()));
}

void ValidatorSimulator::powerUp()
{
    write(QByteArray("\x80\x8F", 2));
}

void ValidatorSimulator::insertBill(quint8 code)
{
    m_inEscrow = true;
    write(QByteArray(1, char(code)));
}

void ValidatorSimulator::sendRaw(const QByteArray &bytes)
{
    write(bytes);
}

void ValidatorSimulator::onReadable()
{
    char buffer[256];
    const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
    if (count <= 0)
        return;
    for (ssize_t i = 0; i < count; ++i) {
        const quint8 byte = quint8(buffer[i]);
        m_trace.append(char(byte));
        switch (byte) {
        case 0x02:
            // Without a bill in escrow the byte changes nothing: one insertBill() followed by 02
            // 02 counts one bill.
            if (m_inEscrow) {
                m_inEscrow = false;
                ++m_stacked;
            }
            break;
        case 0x3E:
            m_enabled = true;
            break;
        case 0x5E:
            m_enabled = false;
            break;
        case 0x0C:
            // Bytes take effect in order, so 3E 0C in one read answers 3E. Silence stops only this
            // answer; tracing and state changes go on.
            if (!m_silent)
                write(QByteArray(1, m_enabled ? '\x3E' : '\x5E'));
            break;
        default:
            break;
        }
    }
}
