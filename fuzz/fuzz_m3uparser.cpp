#include "providers/m3uparser.h"
#include "tests/providers/m3ureference.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void reportDifference(
    const char* path, const M3uParser::Result& result, const M3uParser::Result& reference)
{
    std::fprintf(stderr, "parser (%s): %lld channels, %lld groups; reference: %lld channels, %lld groups\n", path,
        static_cast<long long>(result.items.size()), static_cast<long long>(result.categories.size()),
        static_cast<long long>(reference.items.size()), static_cast<long long>(reference.categories.size()));
    std::abort();
}

} // namespace

// Raw bytes parsed as the playlist loader hands them over, and their decoded text parsed too. Both
// results must equal that of the step-by-step reference on the text; any difference aborts after
// printing the sizes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);
    const M3uParser::Result reference = M3uReference::parse(text);
    if (const M3uParser::Result result = M3uParser::parse(bytes); !M3uReference::sameResult(result, reference))
        reportDifference("bytes", result, reference);
    if (const M3uParser::Result result = M3uParser::parse(text); !M3uReference::sameResult(result, reference))
        reportDifference("text", result, reference);
    return 0;
}
