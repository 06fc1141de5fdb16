// ld_fuzz_replay TARGET PATH...: feeds every file (or every file of a folder) to a fuzz target
// in this process, as the fuzzer would. A fault ends the process (the sanitizers report it).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "tests/fuzz/harness.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: ld_fuzz_replay assets|scenario PATH...\n";
        return 2;
    }
    const std::string target = argv[1];
    std::vector<fs::path> files;
    for (int i = 2; i < argc; ++i) {
        if (fs::is_directory(argv[i])) {
            for (const auto& e : fs::recursive_directory_iterator(argv[i]))
                if (e.is_regular_file() && e.path().filename() != "README.md") files.push_back(e.path());
        } else {
            files.emplace_back(argv[i]);
        }
    }
    std::sort(files.begin(), files.end());
    int replayed = 0, failed = 0;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        if (!in) {
            std::cerr << f.string() << ": cannot be read\n";
            ++failed;
            continue;
        }
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!ld::fuzz::runTarget(target, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) {
            std::cerr << "unknown fuzz target '" << target << "' (assets, scenario)\n";
            return 2;
        }
        ++replayed;
    }
    std::cout << target << ": " << replayed << " passed, " << failed << " failed" << std::endl;
    return failed == 0 && replayed > 0 ? 0 : 1;
}
