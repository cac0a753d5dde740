#pragma once

#include "printerfamily.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

// What a collage request needs from the event and the printer configuration;
// the event manager fills it on the GUI thread, then everything below runs
// without touching the database.
struct CollageInput
{
    bool eventExists = false; // an events row was found (id above 0)
    int eventId = 0;
    QString selectedLayout; // the event's layout PNG, plain path or file URL
    QString finalPath;      // the event's output folder, may be empty
    bool autoCut = false;   // the event prints cut sheets
    QString printerName;    // "" without a printer configuration
    bool printerCutMode = false;
    QStringList photoPaths;  // slot order; URLs or plain paths; "" = no photo
    QVariantList transforms; // one slot transform map per slot
};

// A request that passed every check, with the values the compositor needs.
struct PreparedCollage
{
    bool ok = false;
    QStringList photos; // plain local paths
    QString layoutPath;
    QString sideFilePath;
    QVariantList slotList;
    QVariantList transforms;
    QString outputPath;
    QString printerName;
    bool cut = false;
    PrinterFamily::Families families; // of the printer
    bool thin = false;
    bool wide = false;
};

// Preparation, sheet-variant choice and output naming of the collage
// operations. Re-entrant; the composition itself is ImageCompositor's.
class CollageOperations
{
public:
    // Which operation is asking: decides the failure log texts.
    enum class Form { Plain, WithTransforms, Async, NoCut, NoCutAsync };
    enum class Variant { CutQw410, CutHorizontal, CutVertical, Qw410Thin, Normal };

    static PreparedCollage prepare(const CollageInput &input, Form form);

    static Variant chooseVariant(bool cut, PrinterFamily::Families families, bool thin, bool wide);
    static QString variantLabel(Variant variant);
    // Runs the builder of the variant; true when the file was written.
    static bool run(Variant variant, const PreparedCollage &collage);
    // The uncut digital strip (the "preview" file).
    static bool runNoCut(const PreparedCollage &collage);
    // The uncut strip at its size in the cut sheet, beside the reserved
    // output ("<name>_print.jpg"); returns its path or "".
    static QString runPrintStrip(const PreparedCollage &collage);
    // For a tall strip's 4x6 cut sheet (Variant::CutVertical): the sheet at
    // the reserved output and, from the same decode of the photos, the strip
    // at its size in the sheet at printStripPath (runPrintStrip's name for
    // printStripFor). False when the layout does not print that way.
    static bool runCutSheetWithPrintStrip(const PreparedCollage &collage,
                                          const QString &printStripPath);
    // runPrintStrip's file name for a collage reserved with the "preview" prefix.
    static QString printStripPathFor(const QString &reservedPreview);

    static QString localPath(const QString &urlOrPath);
    // The layout path up to its last "." followed by ".json".
    static QString sideFilePath(const QString &layoutPath);
    // Reads the "slots" of the layout's side file (LayoutLibrary::readUsableSideFile);
    // false when the file cannot be opened.
    static bool readSlots(const QString &layoutPath, QVariantList *slotList);
    // "<folder>/<prefix>_<yyyyMMdd_HHmmss_zzz>.jpg", unique within the process
    // and not naming an existing file.
    static QString reserveOutputPath(const QString &folder, const QString &prefix);
};
