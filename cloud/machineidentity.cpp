/*
 * Derives a 16-digit hex identifier for this machine from a CPU value, a network hardware address
 * and a filesystem id, and keeps it in a MachineStore. loadOrCreate() is the entry point: it takes
 * the stored identifier if there is one, otherwise it gathers the three facts, hashes them and
 * stores the result. The getters ask an injected source first and the platform second, while the
 * static helpers work on their arguments alone, so equal facts give an equal identifier.
 */
#include "machineidentity.h"

#include "machinestore.h"
#include "cloudlog.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QNetworkInterface>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define BOOTH_HAVE_CPUID 1
#endif

#if defined(Q_OS_UNIX)
#include <sys/statvfs.h>
#endif

namespace {
const QString kDeviceName = QStringLiteral("Viroridizi");
}

MachineIdentity::MachineIdentity(MachineStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
}

QString MachineIdentity::formatHex32(quint32 value)
{
    return QString::number(value, 16).toUpper();
}

QString MachineIdentity::pickMacAddress(const QList<InterfaceFacts> &interfaces)
{
    for (const InterfaceFacts &iface : interfaces) {
        // The first match in list order wins, so the result depends on the order the system
        // reports. "00:1A:2B:3C:4D:5E" comes back as "001A2B3C4D5E".
        if (iface.loopback || !iface.up || iface.hardwareAddress.isEmpty())
            continue;
        qDebug().noquote() << "MAC Address found:" << iface.hardwareAddress;
        return QString(iface.hardwareAddress).remove(QLatin1Char(':'));
    }
    qDebug() << "No MAC address found";
    return QString();
}

QString MachineIdentity::hwidFromFacts(const QString &cpu, const QString &mac,
                                       const QString &volume)
{
    // The facts are joined without separators in a fixed order; changing the order or the format
    // of one gives a different identifier. A missing fact just adds nothing, and the call fails
    // only when all three are empty.
    const QString joined = cpu + mac + volume;
    if (joined.isEmpty()) {
        qCritical() << "Failed to generate HWID: insufficient system information";
        return QString();
    }
    const QByteArray digest = QCryptographicHash::hash(joined.toUtf8(), QCryptographicHash::Sha256);
    // SHA-256 gives 64 hex digits; the first 16, that is 8 bytes, are kept.
    const QString hwid = QString::fromLatin1(digest.toHex()).toUpper().left(16);
    qDebug().noquote() << "Generated HWID:" << hwid;
    return hwid;
}

QString MachineIdentity::getCpuProcessorId() const
{
    if (m_sources.cpu)
        return m_sources.cpu();
#ifdef BOOTH_HAVE_CPUID
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        const QString value = formatHex32(edx);
        qDebug().noquote() << "CPU Processor ID:" << value.toLower();
        return value;
    }
#endif
    return QString();
}

QString MachineIdentity::getMacAddress() const
{
    if (m_sources.mac)
        return m_sources.mac();
    QList<InterfaceFacts> facts;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        InterfaceFacts f;
        f.up = iface.flags().testFlag(QNetworkInterface::IsUp);
        f.loopback = iface.flags().testFlag(QNetworkInterface::IsLoopBack);
        f.hardwareAddress = iface.hardwareAddress().toUpper();
        facts << f;
    }
    return pickMacAddress(facts);
}

QString MachineIdentity::getVolumeSerialNumber() const
{
    if (m_sources.volume)
        return m_sources.volume();
#if defined(Q_OS_UNIX)
    // There is no drive C here: the filesystem id of the volume that holds
    // the program stands in for the volume serial, folded to 32 bits.
    struct statvfs info
    {
    };
    const QByteArray dir = QCoreApplication::applicationDirPath().toLocal8Bit();
    if (statvfs(dir.constData(), &info) == 0) {
        const quint64 fsid = static_cast<quint64>(info.f_fsid);
        // XOR of the two halves: 0x0000000100000803 gives 0x00000803 ^ 0x00000001 = 0x00000802,
        // shown as "802".
        const quint32 serial = static_cast<quint32>(fsid ^ (fsid >> 32));
        const QString value = formatHex32(serial);
        qDebug().noquote() << "Volume Serial Number:" << value;
        return value;
    }
#endif
    qDebug() << "Failed to get volume serial number";
    return QString();
}

QString MachineIdentity::generateHWID() const
{
    return hwidFromFacts(getCpuProcessorId(), getMacAddress(), getVolumeSerialNumber());
}

void MachineIdentity::loadOrCreate()
{
    if (!m_hwid.isEmpty())
        return;
    const QString stored = m_store ? m_store->getHwid() : QString();
    if (!stored.isEmpty()) {
        m_hwid = stored;
        qCInfo(CloudLog::machineIdentity).noquote() << "Using stored HWID:" << m_hwid;
        emit hwidChanged();
        return;
    }
    const QString generated = generateHWID();
    if (generated.isEmpty())
        return;
    // The identifier is kept even if storing it fails, so this run still has one; the next start
    // then generates it again. The signal comes after the insert, so on success a listener already
    // finds the row.
    m_hwid = generated;
    if (!m_store || !m_store->addMachine(m_hwid, kDeviceName))
        qWarning() << "Failed to store HWID in database";
    emit hwidChanged();
}
