// The game shell is the lower layer of the game: the games' folders use it, it uses none of
// them (a game's classes that build on the shell live in the game's folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(ShellLayer, IncludesNoGameFolder) {
    const fs::path shell = fs::path(LD_TEST_DATA_DIR) / ".." / ".." / "game" / "shell";
    ASSERT_TRUE(fs::is_directory(shell)) << shell;
    std::vector<std::string> upward;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(shell)) {
        ++files;
        std::ifstream in(entry.path());
        int lineNo = 0;
        for (std::string line; std::getline(in, line);) {
            ++lineNo;
            if (line.rfind("#include \"game/", 0) == 0 && line.rfind("#include \"game/shell/", 0) != 0)
                upward.push_back(entry.path().filename().string() + ":" + std::to_string(lineNo) + ": " + line);
        }
    }
    EXPECT_GT(files, 0);
    EXPECT_TRUE(upward.empty()) << testing::PrintToString(upward);
}

} // namespace
