// libFuzzer target: scenario files.
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ld::fuzz::playScenarioInput(data, size);
    return 0;
}
