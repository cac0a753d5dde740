// key.json: any file content loads or is refused, never crashes start-up.
#include "configmanager.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::quiet();
    const QString path = FuzzSupport::writeInput(data, size, "_key.json");
    ConfigManager config;
    if (config.loadConfig(path)) {
        (void)config.s3BucketName();
        (void)config.s3Region();
        (void)config.isWebServiceConfigured();
    }
    return 0;
}
