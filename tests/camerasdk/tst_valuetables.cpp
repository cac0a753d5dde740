// The value tables between property codes and texts.

#include "camerasdk.h"
#include "minitest.h"
#include "valuetables.h"

using namespace CameraApp;

// The counts are pinned, so adding or dropping a row must be matched here. The shutter tables
// differ in size because some codes share a text and some texts can be read from the camera but
// not chosen.
TEST_CASE(tableSizes)
{
    CHECK_EQ(isoTable().size(), size_t(38));
    CHECK_EQ(apertureTable().size(), size_t(34));
    CHECK_EQ(shutterSpeedTable().size(), size_t(74));
    CHECK_EQ(shutterSpeedLabelTable().size(), size_t(56));
    CHECK_EQ(exposureCompensationTable().size(), size_t(19));
    CHECK_EQ(whiteBalanceTable().size(), size_t(10));
    // Value lists are shown in camera order: the code-to-text table is sorted by code.
    for (size_t i = 1; i < shutterSpeedTable().size(); ++i)
        CHECK(shutterSpeedTable()[i - 1].code < shutterSpeedTable()[i].code);
}

TEST_CASE(everyLabelConvertsBothWays)
{
    // Each settable shutter text maps to a code whose listed text is the same text.
    for (const ValueText &row : shutterSpeedLabelTable()) {
        ROW(row.text);
        uint32_t code = 0;
        std::string text;
        // The lookup takes the first row with the text, so a label listed twice with different
        // codes would fail the next check.
        CHECK(codeForText(shutterSpeedLabelTable(), row.text, code));
        CHECK_EQ(code, row.code);
        // The code found among the labels is looked up in the other, larger table, which ties the
        // two together: a label whose code is missing there, or spelt differently there, fails.
        CHECK(textForCode(shutterSpeedTable(), code, text));
        CHECK_EQ(text, std::string(row.text));
    }
    for (const ValueText &row : apertureTable()) {
        ROW(row.text);
        uint32_t code = 0;
        std::string text;
        // Both directions use one table here, so a repeated code or text with a different partner
        // would break the round trip.
        CHECK(codeForText(apertureTable(), row.text, code) && code == row.code);
        CHECK(textForCode(apertureTable(), row.code, text) && text == row.text);
    }
    for (const IsoRow &row : isoTable()) {
        ROW(row.text);
        uint32_t code = 0;
        std::string text;
        // ISO values are looked up by number and not by text, which lets "Auto" take part as
        // number 0.
        CHECK(isoCodeForNumber(row.number, code) && code == row.code);
        CHECK(isoTextForCode(row.code, text) && text == row.text);
    }
}

TEST_CASE(casesAndDuplicates)
{
    struct Row
    {
        const char *name;
        uint32_t propertyId;
        uint32_t code;
        bool found;
        const char *text;
    };
    // Exposure compensation is signed but travels as an unsigned 32-bit pattern, so -3 arrives as
    // 0xFFFFFFFD and must still read "-1/3". The codes run eight to a stop: 24 stands for 3 stops,
    // and 3 for a third.
    const Row rows[] = {
        {"iso auto", kEdsPropID_ISOSpeed, 0x00, true, "Auto"},
        {"iso 100", kEdsPropID_ISOSpeed, 0x48, true, "100"},
        {"iso unknown code", kEdsPropID_ISOSpeed, 0x49, false, ""},
        {"av 2.8", kEdsPropID_Av, 0x20, true, "2.8"},
        {"av unknown", kEdsPropID_Av, 0xFF, false, ""},
        {"tv 20 first code", kEdsPropID_Tv, 0x14, true, "20"},
        {"tv 20 second code", kEdsPropID_Tv, 0x15, true, "20"},
        {"tv 0.3 second code", kEdsPropID_Tv, 0x45, true, "0.3"},
        {"tv only listed 1/45", kEdsPropID_Tv, 0x64, true, "1/45"},
        {"tv bulb", kEdsPropID_Tv, 0x0C, true, "bulb"},
        {"tv unknown", kEdsPropID_Tv, 0x11, false, ""},
        {"ev +1/3", kEdsPropID_ExposureCompensation, 3, true, "+1/3"},
        {"ev -1/3 as pattern", kEdsPropID_ExposureCompensation, static_cast<uint32_t>(-3), true,
         "-1/3"},
        {"ev -3", kEdsPropID_ExposureCompensation, static_cast<uint32_t>(-24), true, "-3"},
        {"ev unknown", kEdsPropID_ExposureCompensation, 1, false, ""},
        {"wb colour temp", kEdsPropID_WhiteBalance, 9, true, "Color Temp"},
        {"wb awb white", kEdsPropID_WhiteBalance, 15, true, "AWB White"},
        {"wb unknown", kEdsPropID_WhiteBalance, 7, false, ""},
        {"no table", kEdsPropID_ImageQuality, 0, false, ""},
    };
    for (const Row &row : rows) {
        ROW(row.name);
        // A preset text shows that a failed lookup leaves the caller's string alone instead of
        // emptying it.
        std::string text = "unchanged";
        CHECK_EQ(textForPropertyValue(row.propertyId, row.code, text), row.found);
        CHECK_EQ(text, std::string(row.found ? row.text : "unchanged"));
    }
    // Text to code takes the first matching row.
    uint32_t code = 0;
    // Codes 0x14 and 0x15 both read "20"; going back, the text gives 0x14.
    CHECK(codeForText(shutterSpeedLabelTable(), "20", code) && code == 0x14);
    CHECK(codeForText(shutterSpeedTable(), "1/10", code) && code == 0x53);
    // Code 0x64 reads "1/45", yet the text is no settable label, so it has no way back.
    CHECK(!codeForText(shutterSpeedLabelTable(), "1/45", code));
    CHECK(!isoCodeForNumber(300, code));
    // Code 0 is a valid answer, so callers must judge success by the returned bool and not by the
    // code.
    CHECK(isoCodeForNumber(0, code) && code == 0);
}

int main(int argc, char **argv)
{
    return minitest::runAll(argc, argv);
}
