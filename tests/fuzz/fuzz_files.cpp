// libFuzzer target: fonts, PNG images, mesh files and sounds.
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ld::fuzz::loadFileInput(data, size);
    return 0;
}
