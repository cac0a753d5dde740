// ".cube" colour tables: whatever the file holds, a load either fails or gives a
// table that can be sampled everywhere.
#include "fuzzsupport.h"
#include "lut3d.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::quiet();
    const QString path = FuzzSupport::writeInput(data, size, ".cube");
    LUT3D table;
    if (table.load(path)) {
        if (!table.isValid())
            __builtin_trap();
        float r = 0;
        float g = 0;
        float b = 0;
        for (const float v : {-0.5f, 0.0f, 0.37f, 1.0f, 1.5f})
            table.sample(v, 1.0f - v, v * 0.5f, r, g, b);
    }
    return 0;
}
