#include "providers/m3uparser.h"
#include "tests/providers/m3ureference.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Raw bytes decoded as the playlist loader decodes them, then parsed. The result must equal that
// of the step-by-step reference; any difference aborts after printing the sizes of both.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const M3uParser::Result result = M3uParser::parse(text);
    const M3uParser::Result reference = M3uReference::parse(text);
    if (!M3uReference::sameResult(result, reference)) {
        std::fprintf(stderr, "parser: %lld channels, %lld groups; reference: %lld channels, %lld groups\n",
            static_cast<long long>(result.items.size()), static_cast<long long>(result.categories.size()),
            static_cast<long long>(reference.items.size()), static_cast<long long>(reference.categories.size()));
        std::abort();
    }
    return 0;
}
