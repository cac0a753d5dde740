/*
 * Translates camera property codes into readable texts and back by a linear search through
 * constant tables. Each table is a function-local static, built once on first use and handed out
 * by reference, so callers share one unchanging copy. For display, textForPropertyValue picks the
 * table by property id and passes the search to textForCode or isoTextForCode. For setting a
 * value, codeForText searches the table its caller names, and isoCodeForNumber searches the ISO
 * rows by number. The lookups compare exactly, without rounding, and leave the output argument
 * untouched when they return false.
 */
#include "valuetables.h"

#include "camerasdk.h"

namespace CameraApp {

// Eight code units make one stop, with the thirds at +3 and +5: 0x48 is 100, 0x4B is 125, 0x4D is
// 160 and 0x50 is 200. Auto carries the number 0, so isoCodeForNumber(0) finds it.
const std::vector<IsoRow> &isoTable()
{
    static const std::vector<IsoRow> table = {
        {0x00, "Auto", 0},        {0x28, "6", 6},          {0x30, "12", 12},
        {0x38, "25", 25},         {0x40, "50", 50},        {0x48, "100", 100},
        {0x4B, "125", 125},       {0x4D, "160", 160},      {0x50, "200", 200},
        {0x53, "250", 250},       {0x55, "320", 320},      {0x58, "400", 400},
        {0x5B, "500", 500},       {0x5D, "640", 640},      {0x60, "800", 800},
        {0x63, "1000", 1000},     {0x65, "1250", 1250},    {0x68, "1600", 1600},
        {0x6B, "2000", 2000},     {0x6D, "2500", 2500},    {0x70, "3200", 3200},
        {0x73, "4000", 4000},     {0x75, "5000", 5000},    {0x78, "6400", 6400},
        {0x7B, "8000", 8000},     {0x7D, "10000", 10000},  {0x80, "12800", 12800},
        {0x83, "16000", 16000},   {0x85, "20000", 20000},  {0x88, "25600", 25600},
        {0x8B, "32000", 32000},   {0x8D, "40000", 40000},  {0x90, "51200", 51200},
        {0x93, "64000", 64000},   {0x95, "80000", 80000},  {0x98, "102400", 102400},
        {0xA0, "204800", 204800}, {0xA8, "409600", 409600}};
    return table;
}

// The same spacing of eight units per stop applies: 0x28 is "4" and 0x30 is "5.6". No text occurs
// twice, so this one table serves both directions.
const std::vector<ValueText> &apertureTable()
{
    static const std::vector<ValueText> table = {
        {0x08, "1"},  {0x0B, "1.1"}, {0x0C, "1.2"}, {0x10, "1.4"}, {0x13, "1.6"}, {0x15, "1.8"},
        {0x18, "2"},  {0x1B, "2.2"}, {0x1D, "2.5"}, {0x20, "2.8"}, {0x23, "3.2"}, {0x25, "3.5"},
        {0x28, "4"},  {0x2B, "4.5"}, {0x2D, "5"},   {0x30, "5.6"}, {0x33, "6.3"}, {0x35, "7.1"},
        {0x38, "8"},  {0x3B, "9"},   {0x3D, "10"},  {0x40, "11"},  {0x43, "13"},  {0x45, "14"},
        {0x48, "16"}, {0x4B, "18"},  {0x4D, "20"},  {0x50, "22"},  {0x53, "25"},  {0x55, "29"},
        {0x58, "32"}, {0x5B, "36"},  {0x5D, "40"},  {0x60, "45"}};
    return table;
}

// Several texts stand for two codes, for example "20" for 0x14 and 0x15, or "1/10" for 0x53 and
// 0x54. That is harmless from code to text, but a search by text would only reach the first of
// each pair, which is why setting has its own table.
const std::vector<ValueText> &shutterSpeedTable()
{
    static const std::vector<ValueText> table = {
        {0x0C, "bulb"},   {0x10, "30"},     {0x13, "25"},     {0x14, "20"},     {0x15, "20"},
        {0x18, "15"},     {0x1B, "13"},     {0x1C, "10"},     {0x1D, "10"},     {0x20, "8"},
        {0x23, "6"},      {0x24, "6"},      {0x25, "5"},      {0x28, "4"},      {0x2B, "3.2"},
        {0x2C, "3"},      {0x2D, "2.5"},    {0x30, "2"},      {0x33, "1.6"},    {0x34, "1.5"},
        {0x35, "1.3"},    {0x38, "1"},      {0x3B, "0.8"},    {0x3C, "0.7"},    {0x3D, "0.6"},
        {0x40, "0.5"},    {0x43, "0.4"},    {0x44, "0.3"},    {0x45, "0.3"},    {0x48, "1/4"},
        {0x4B, "1/5"},    {0x4C, "1/6"},    {0x4D, "1/6"},    {0x50, "1/8"},    {0x53, "1/10"},
        {0x54, "1/10"},   {0x55, "1/13"},   {0x58, "1/15"},   {0x5B, "1/20"},   {0x5C, "1/20"},
        {0x5D, "1/25"},   {0x60, "1/30"},   {0x63, "1/40"},   {0x64, "1/45"},   {0x65, "1/50"},
        {0x68, "1/60"},   {0x6B, "1/80"},   {0x6C, "1/90"},   {0x6D, "1/100"},  {0x70, "1/125"},
        {0x73, "1/160"},  {0x74, "1/180"},  {0x75, "1/200"},  {0x78, "1/250"},  {0x7B, "1/320"},
        {0x7C, "1/350"},  {0x7D, "1/400"},  {0x80, "1/500"},  {0x83, "1/640"},  {0x84, "1/750"},
        {0x85, "1/800"},  {0x88, "1/1000"}, {0x8B, "1/1250"}, {0x8C, "1/1500"}, {0x8D, "1/1600"},
        {0x90, "1/2000"}, {0x93, "1/2500"}, {0x94, "1/3000"}, {0x95, "1/3200"}, {0x98, "1/4000"},
        {0x9B, "1/5000"}, {0x9C, "1/6000"}, {0x9D, "1/6400"}, {0xA0, "1/8000"}};
    return table;
}

// Each text occurs once here, so a label leads to exactly one code: "20" gives 0x14 and "1/10"
// gives 0x53. Half-stop labels such as "1/45" and "1/90" are left out, and codeForText returns
// false for them. Keep the texts unique when adding rows.
const std::vector<ValueText> &shutterSpeedLabelTable()
{
    static const std::vector<ValueText> table = {
        {0x0C, "bulb"},   {0x10, "30"},     {0x13, "25"},     {0x14, "20"},     {0x18, "15"},
        {0x1B, "13"},     {0x1C, "10"},     {0x20, "8"},      {0x23, "6"},      {0x25, "5"},
        {0x28, "4"},      {0x2B, "3.2"},    {0x2D, "2.5"},    {0x30, "2"},      {0x33, "1.6"},
        {0x35, "1.3"},    {0x38, "1"},      {0x3B, "0.8"},    {0x3D, "0.6"},    {0x40, "0.5"},
        {0x43, "0.4"},    {0x44, "0.3"},    {0x48, "1/4"},    {0x4B, "1/5"},    {0x4C, "1/6"},
        {0x50, "1/8"},    {0x53, "1/10"},   {0x55, "1/13"},   {0x58, "1/15"},   {0x5B, "1/20"},
        {0x5D, "1/25"},   {0x60, "1/30"},   {0x63, "1/40"},   {0x65, "1/50"},   {0x68, "1/60"},
        {0x6B, "1/80"},   {0x6D, "1/100"},  {0x70, "1/125"},  {0x73, "1/160"},  {0x75, "1/200"},
        {0x78, "1/250"},  {0x7B, "1/320"},  {0x7D, "1/400"},  {0x80, "1/500"},  {0x83, "1/640"},
        {0x85, "1/800"},  {0x88, "1/1000"}, {0x8B, "1/1250"}, {0x8D, "1/1600"}, {0x90, "1/2000"},
        {0x93, "1/2500"}, {0x95, "1/3200"}, {0x98, "1/4000"}, {0x9B, "1/5000"}, {0x9D, "1/6400"},
        {0xA0, "1/8000"}};
    return table;
}

const std::vector<ValueText> &exposureCompensationTable()
{
    // Compensation is a signed count of eighths of a stop, but the rows hold unsigned codes. The
    // cast wraps negative values to 32 bits, so -3 ("-1/3") is stored as 0xFFFFFFFD, and a code
    // must arrive in that full width to match.
    auto code = [](int32_t value) { return static_cast<uint32_t>(value); };
    static const std::vector<ValueText> table = {
        {code(24), "+3"},      {code(21), "+2 2/3"},  {code(19), "+2 1/3"},  {code(16), "+2"},
        {code(13), "+1 2/3"},  {code(11), "+1 1/3"},  {code(8), "+1"},       {code(5), "+2/3"},
        {code(3), "+1/3"},     {code(0), "0"},        {code(-3), "-1/3"},    {code(-5), "-2/3"},
        {code(-8), "-1"},      {code(-11), "-1 1/3"}, {code(-13), "-1 2/3"}, {code(-16), "-2"},
        {code(-19), "-2 1/3"}, {code(-21), "-2 2/3"}, {code(-24), "-3"}};
    return table;
}

// The codes have gaps: 7 and 10 to 14 have no row, so a lookup of one of them returns false.
const std::vector<ValueText> &whiteBalanceTable()
{
    static const std::vector<ValueText> table = {
        {0, "Auto"},        {1, "Daylight"}, {2, "Shade"},  {3, "Cloudy"},     {4, "Tungsten"},
        {5, "Fluorescent"}, {6, "Flash"},    {8, "Custom"}, {9, "Color Temp"}, {15, "AWB White"}};
    return table;
}

// A false result leaves text as it was, so a caller can preset a fallback before the call.
bool textForCode(const std::vector<ValueText> &table, uint32_t code, std::string &text)
{
    for (const ValueText &row : table) {
        if (row.code == code) {
            text = row.text;
            return true;
        }
    }
    return false;
}

bool codeForText(const std::vector<ValueText> &table, const std::string &text, uint32_t &code)
{
    for (const ValueText &row : table) {
        // This compares characters, not pointers, because text is a std::string. Case and signs
        // count: "daylight" does not find "Daylight", and "1" does not find "+1".
        if (text == row.text) {
            code = row.code;
            return true;
        }
    }
    return false;
}

// Repeats the search of textForCode because ISO rows are of another type, with a number beside the
// text.
bool isoTextForCode(uint32_t code, std::string &text)
{
    for (const IsoRow &row : isoTable()) {
        if (row.code == code) {
            text = row.text;
            return true;
        }
    }
    return false;
}

// Only listed speeds are found: 160 gives 0x4D, while 150 returns false instead of the nearest
// speed.
bool isoCodeForNumber(int number, uint32_t &code)
{
    for (const IsoRow &row : isoTable()) {
        if (row.number == number) {
            code = row.code;
            return true;
        }
    }
    return false;
}

// Must list the same properties as the switch in textForPropertyValue. True means that the
// property has a table, not that every code of it has a text.
bool hasValueTable(uint32_t propertyId)
{
    switch (propertyId) {
    case kEdsPropID_WhiteBalance:
    case kEdsPropID_ISOSpeed:
    case kEdsPropID_Av:
    case kEdsPropID_Tv:
    case kEdsPropID_ExposureCompensation:
        return true;
    default:
        return false;
    }
}

bool textForPropertyValue(uint32_t propertyId, uint32_t code, std::string &text)
{
    switch (propertyId) {
    case kEdsPropID_WhiteBalance:
        return textForCode(whiteBalanceTable(), code, text);
    case kEdsPropID_ISOSpeed:
        return isoTextForCode(code, text);
    case kEdsPropID_Av:
        return textForCode(apertureTable(), code, text);
    case kEdsPropID_Tv:
        // Uses the fuller shutter table, so that codes missing from the label table, such as 0x15,
        // still get a text.
        return textForCode(shutterSpeedTable(), code, text);
    case kEdsPropID_ExposureCompensation:
        return textForCode(exposureCompensationTable(), code, text);
    default:
        return false;
    }
}

} // namespace CameraApp
