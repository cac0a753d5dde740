// The bridge's incremental request parser, fed the input in pieces: the first byte
// chooses where the input is cut, as TCP segments would cut it.
#include "fuzzsupport.h"
#include "httprequestparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::quiet();
    if (size == 0)
        return 0;
    const size_t step = size_t(data[0] % 64) + 1;
    const QByteArray input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    HttpRequestParser parser;
    for (qsizetype at = 0; at < input.size(); at += qsizetype(step)) {
        parser.append(input.mid(at, qsizetype(step)));
        if (parser.parse())
            break;
    }
    parser.parse();
    if (parser.state() == HttpRequestParser::Complete) {
        const HttpRequest &request = parser.request();
        if (request.body.size() > HttpRequestParser::kMaxBodyBytes)
            __builtin_trap();
    }
    return 0;
}
