// libFuzzer entry points: the bytes become a text (UTF-8), and the rule
// properties must hold for it. Built only in the fuzzing build (fuzz.sh);
// which property is fuzzed is chosen at compile time with OPLEVER_FUZZ_TARGET.
#include "properties/properties.h"

#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::optional<std::string> broken;
#if OPLEVER_FUZZ_TARGET == 1
    broken = oplever::properties::checkNumericValue(text);
#elif OPLEVER_FUZZ_TARGET == 2
    broken = oplever::properties::checkTiffNameDecoding(text);
#else
    broken = oplever::properties::checkNextBatchNumber(text.split(QLatin1Char('|')));
#endif
    if (broken) {
        std::fprintf(stderr, "rule broken: %s\n", broken->c_str());
        std::abort();
    }
    return 0;
}
