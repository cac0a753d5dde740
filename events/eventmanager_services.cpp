// EventManager's published operations that belong to other subsystems: each
// forwards, in one line, to that subsystem's service, which holds the work.
// The names stay on EventManager because the UI documents and the bridge call
// them there.

#include "eventmanager.h"

#include "beautyservice.h"
#include "paymentsservice.h"

// ---------------------------------------------------------------------------
// Looks

void EventManager::applyBeautyPreviewAsync(const QString &imagePath, float intensity,
                                           const QStringList &skinColors, float brighten,
                                           float whiten, float sharpness)
{
    m_beautyService->applyBeautyPreviewAsync(imagePath, intensity, skinColors, brighten, whiten,
                                             sharpness);
}

void EventManager::applyBeautyPreviewAsync(const QString &imagePath, float intensity,
                                           const QStringList &skinColors, float brighten,
                                           float whiten)
{
    m_beautyService->applyBeautyPreviewAsync(imagePath, intensity, skinColors, brighten, whiten);
}

void EventManager::applyBeautyPreviewAsync(const QString &imagePath, float intensity,
                                           const QStringList &skinColors, float brighten)
{
    m_beautyService->applyBeautyPreviewAsync(imagePath, intensity, skinColors, brighten);
}

void EventManager::applyBeautyPreviewAsync(const QString &imagePath, float intensity,
                                           const QStringList &skinColors)
{
    m_beautyService->applyBeautyPreviewAsync(imagePath, intensity, skinColors);
}

void EventManager::applyBeautyPreviewAsync(const QString &imagePath, float intensity)
{
    m_beautyService->applyBeautyPreviewAsync(imagePath, intensity);
}

QString EventManager::applyBeautyToStrip(const QString &stripPath, float intensity)
{
    return m_beautyService->applyBeautyToStrip(stripPath, intensity);
}

QString EventManager::sampleImageColor(const QString &imagePath, float relX, float relY)
{
    return m_beautyService->sampleImageColor(imagePath, relX, relY);
}

// ---------------------------------------------------------------------------
// Payments and staff

QVariantMap EventManager::validateVoucher(const QString &code, int requiredAmount)
{
    return m_paymentsService->validateVoucher(code, requiredAmount);
}

bool EventManager::redeemVoucher(const QString &code, const QString &sessionId, int paidAmount,
                                 int eventId)
{
    return m_paymentsService->redeemVoucher(code, sessionId, paidAmount, eventId);
}

QStringList EventManager::generateVouchers(int value, int count, const QString &validFrom,
                                           const QString &validUntil, const QString &shift,
                                           const QString &type)
{
    return m_paymentsService->generateVouchers(value, count, validFrom, validUntil, shift, type);
}

QVariantMap EventManager::createVipVoucher(const QString &code, const QString &type, int value,
                                           int maxUses, const QString &validFrom,
                                           const QString &validUntil, const QString &shift)
{
    return m_paymentsService->createVipVoucher(code, type, value, maxUses, validFrom, validUntil,
                                               shift);
}

QVariantList EventManager::getVoucherList(const QString &filter)
{
    return m_paymentsService->getVoucherList(filter);
}

int EventManager::getVoucherCount(const QString &filter)
{
    return m_paymentsService->getVoucherCount(filter);
}

bool EventManager::deleteVoucher(const QString &code)
{
    return m_paymentsService->deleteVoucher(code);
}

QString EventManager::employeeLogin(const QString &name, const QString &password)
{
    return m_paymentsService->employeeLogin(name, password);
}

void EventManager::employeeLogout()
{
    m_paymentsService->employeeLogout();
}

bool EventManager::restoreEmployeeSession()
{
    return m_paymentsService->restoreEmployeeSession();
}

QVariantList EventManager::getEmployees()
{
    return m_paymentsService->getEmployees();
}

QString EventManager::createEmployee(const QString &fullName, const QString &password)
{
    return m_paymentsService->createEmployee(fullName, password);
}

bool EventManager::setEmployeePassword(int id, const QString &newPassword)
{
    return m_paymentsService->setEmployeePassword(id, newPassword);
}

bool EventManager::renameEmployee(int id, const QString &fullName)
{
    return m_paymentsService->renameEmployee(id, fullName);
}

bool EventManager::deleteEmployee(int id)
{
    return m_paymentsService->deleteEmployee(id);
}

QString EventManager::resolveShift(const QString &isoTime)
{
    return m_paymentsService->resolveShift(isoTime);
}

QString EventManager::defaultAdminPin() const
{
    return m_paymentsService->defaultAdminPin();
}

QString EventManager::paymentServiceAddress(const QString &service) const
{
    return m_paymentsService->paymentServiceAddress(service);
}

bool EventManager::transferKeyStored() const
{
    return m_paymentsService->transferKeyStored();
}

void EventManager::checkTransfer(const QString &reference, int amountDue, int timeoutMs)
{
    m_paymentsService->checkTransfer(reference, amountDue, timeoutMs);
}

void EventManager::cancelTransferCheck()
{
    m_paymentsService->cancelTransferCheck();
}

QString EventManager::hashPassword(const QString &password)
{
    return PaymentsService::hashPassword(password);
}

bool EventManager::logRevenue(int eventId, const QString &eventName, const QString &sessionId,
                              int printCount, int amountRequired, int cashReceived,
                              int transferAmount, int changeAmount, const QString &paymentMethod,
                              const QString &shift, const QString &source, const QString &note)
{
    return m_paymentsService->logRevenue(eventId, eventName, sessionId, printCount, amountRequired,
                                         cashReceived, transferAmount, changeAmount, paymentMethod,
                                         shift, source, note);
}

QVariantList EventManager::getRevenueRecords(const QString &sortBy, int employeeFilter)
{
    return m_paymentsService->getRevenueRecords(sortBy, employeeFilter);
}

QVariantMap EventManager::getRevenueSummary()
{
    return m_paymentsService->getRevenueSummary();
}

bool EventManager::clearRevenueRecords()
{
    return m_paymentsService->clearRevenueRecords();
}

bool EventManager::exportRevenueToCSV(const QString &filePath)
{
    return m_paymentsService->exportRevenueToCSV(filePath);
}
