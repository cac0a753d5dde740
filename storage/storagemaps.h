#pragma once

#include <QVariantMap>

// Maps that the table reads return; their keys are the column names.

// One `sessions` row: "session_id", "event_id", "hwid", "started_at",
// "ended_at", "photo_count", "status". Empty when there is no such session.
using SessionInfo = QVariantMap;

// One `vouchers` row with "found" = true, or only "found" = false.
using VoucherInfo = QVariantMap;

// One `employees` row with "found" = true, or only "found" = false. It carries
// "pass_hash": never hand it to the UI as it is.
using EmployeeInfo = QVariantMap;
