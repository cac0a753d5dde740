#pragma once

#include <QString>

// One row of the `printer_settings` table: the print configuration of one event, or the
// global one (event id -1).
struct PrinterSettingsRecord
{
    int eventId = -1;
    QString printerName;
    int printCopies = 1;
    QString printMode;
    QString resolution;
    bool cutMode = true; // stored as 1 / 0; any other stored value reads as off
};
