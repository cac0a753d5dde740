#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace CameraApp {

// Fixed tables between camera property codes and readable texts. Each is searched from its
// first row; the first matching row wins.
struct ValueText
{
    uint32_t code;
    const char *text;
};

struct IsoRow
{
    uint32_t code;
    const char *text;
    int number;
};

const std::vector<IsoRow> &isoTable();
const std::vector<ValueText> &apertureTable();
const std::vector<ValueText> &shutterSpeedTable();      // code to text, for value lists
const std::vector<ValueText> &shutterSpeedLabelTable(); // text to code, for setting
const std::vector<ValueText> &exposureCompensationTable();
const std::vector<ValueText> &whiteBalanceTable();

// Text of a code in a table; false when the table has no such code.
bool textForCode(const std::vector<ValueText> &table, uint32_t code, std::string &text);
bool codeForText(const std::vector<ValueText> &table, const std::string &text, uint32_t &code);
bool isoTextForCode(uint32_t code, std::string &text);
bool isoCodeForNumber(int number, uint32_t &code);

// The value table for a property's texts (white balance, ISO, aperture, shutter speed,
// exposure compensation); false for properties without one.
bool textForPropertyValue(uint32_t propertyId, uint32_t code, std::string &text);
bool hasValueTable(uint32_t propertyId);

} // namespace CameraApp
