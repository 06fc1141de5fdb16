// ld_fuzz_replay TARGET PATH...: feeds every file (or every file of a folder) to a fuzz target
// in this process, as the fuzzer would. A fault ends the process (the sanitizers report it).
// ld_fuzz_replay --still-faults TARGET FILE: plays the file in a child process and passes only
// while it still faults there (an input kept until the loader's fix lands).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "tests/fuzz/harness.h"

namespace fs = std::filesystem;

namespace {

std::vector<char> readAll(const fs::path& f, bool& ok) {
    std::ifstream in(f, std::ios::binary);
    ok = static_cast<bool>(in);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int stillFaults(const std::string& target, const fs::path& file) {
    bool ok = false;
    const auto bytes = readAll(file, ok);
    if (!ok) {
        std::cerr << file.string() << ": cannot be read\n";
        return 2;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ld::fuzz::runTarget(target, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        std::_Exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    std::error_code ec;
    fs::remove_all(ld::fuzz::workFolderOf(child), ec); // a child that faulted left it behind
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        std::cout << file.string() << ": no longer faults; move it to tests/fuzz/regressions/" << target << "/\n";
        return 1;
    }
    std::cout << file.string() << ": still faults ("
              << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                      : "exit " + std::to_string(WEXITSTATUS(status)))
              << ")\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--still-faults") return stillFaults(argv[2], argv[3]);
    if (argc < 3) {
        std::cerr << "usage: ld_fuzz_replay assets|files|scenario PATH...\n       ld_fuzz_replay --still-faults "
                     "assets|files|scenario FILE\n";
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
        bool ok = false;
        const auto bytes = readAll(f, ok);
        if (!ok) {
            std::cerr << f.string() << ": cannot be read\n";
            ++failed;
            continue;
        }
        if (!ld::fuzz::runTarget(target, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) {
            std::cerr << "unknown fuzz target '" << target << "' (assets, files, scenario)\n";
            return 2;
        }
        ++replayed;
    }
    std::cout << target << ": " << replayed << " passed, " << failed << " failed" << std::endl;
    return failed == 0 && replayed > 0 ? 0 : 1;
}
