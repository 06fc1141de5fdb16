// A library opened on demand: every function resolved at once or none, one message naming the
// library and dlerror(), and a forwarding call with no library ends the process cleanly.
#include <gtest/gtest.h>

#include <string>

#include "engine/dynlib/on_demand_library.h"

namespace ld {
namespace {

struct OpenCase {
    const char* name;
    const char* file;
    const char* symbol;
    const char* expected; ///< in the message; "" when it opens
};

const OpenCase kOpenCases[] = {
    {"Opens", LD_STUB_LIBRARY, "ld_stub_answer", ""},
    {"NoSuchFile", "libld-no-such-library.so.0", "ld_stub_answer",
     "cannot open the library libld-no-such-library.so.0 (libld-no-such-library.so.0: cannot open"},
    {"MissingFunction", LD_STUB_LIBRARY, "SDL_Missing", "has no SDL_Missing ("},
};

class OnDemandOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OnDemandOpen, ResolvesAllOrReportsOnce) {
    const OpenCase& c = GetParam();
    // The wanted function after one that resolves: a failure leaves no slot filled.
    const char* names[] = {"ld_stub_answer", c.symbol};
    void* slots[2] = {nullptr, nullptr};
    OnDemandLibrary lib(c.file, names, slots, 2);
    std::string error;
    const bool opened = lib.open(error);
    EXPECT_EQ(opened, *c.expected == '\0') << error;
    EXPECT_EQ(lib.isOpen(), opened);
    if (opened) {
        ASSERT_NE(slots[1], nullptr);
        EXPECT_EQ(reinterpret_cast<int (*)()>(slots[1])(), 42);
        return;
    }
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_NE(error.find(c.file), std::string::npos) << error;
    EXPECT_EQ(slots[0], nullptr);
    EXPECT_EQ(slots[1], nullptr);
    std::string again;
    EXPECT_FALSE(lib.open(again));
    EXPECT_EQ(again, error);
}

INSTANTIATE_TEST_SUITE_P(Libraries, OnDemandOpen, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A forwarding function has no error to return: it writes the message and the process ends with
// a failed run's code, without a crash.
TEST(OnDemandRequireDeathTest, EndsTheProcessWithTheMessage) {
    const char* names[] = {"ld_stub_answer"};
    void* slots[1] = {nullptr};
    OnDemandLibrary lib("libld-no-such-library.so.0", names, slots, 1);
    EXPECT_EXIT(lib.require(), ::testing::ExitedWithCode(kExitNoLibrary),
                "cannot open the library libld-no-such-library.so.0");
}

} // namespace
} // namespace ld
