/*
 * Measures what saves cost in time and disk space, using a throwaway folder. Single saves and then
 * batches go through one store; each call is timed alone, and the folder is measured after it,
 * outside the timed span. The store must be closed before the folder is removed.
 */
#include "store_bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

#include "engine/services/progress_store.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Counts regular files directly in the folder, not in subfolders; a folder that can't be opened
// gives 0.
unsigned long long folderBytes(const fs::path& dir) {
    unsigned long long total = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file(ec)) total += e.file_size(ec);
    return total;
}

} // namespace

void runStoreBench() {
    // mkdtemp writes the real name over the six X characters, so it needs this modifiable string.
    std::string pattern = (fs::temp_directory_path() / "ld_bench_store_XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::printf("progress store: no temporary folder\n");
        return;
    }
    const fs::path dir = pattern;
    unsigned long long largest = 0;
    double total = 0, longest = 0, batches = 0;
    constexpr int kSaves = 300, kBatches = 30;
    {
        auto store = ld::openFileStore(dir.string());
        for (int i = 0; i < kSaves; ++i) {
            const auto t0 = Clock::now();
            // Keys repeat every 5 saves: i = 0 and i = 5 both write LevelTrainGame1, with values 0
            // and 5.
            store->setInt("LevelTrainGame" + std::to_string(i % 5 + 1), i);
            const double t = ms(Clock::now() - t0);
            total += t;
            longest = std::max(longest, t);
            largest = std::max(largest, folderBytes(dir));
        }
        std::vector<std::pair<std::string, int>> batch;
        for (int k = 0; k < 10; ++k) batch.emplace_back("key" + std::to_string(k), 0);
        for (int b = 0; b < kBatches; ++b) {
            // A new number each round keeps a batch from repeating the values of the one before.
            for (auto& kv : batch) kv.second = b;
            const auto t0 = Clock::now();
            store->setInts(batch);
            batches += ms(Clock::now() - t0);
            largest = std::max(largest, folderBytes(dir));
        }
    }
    std::printf("progress store: save %.2f ms mean, %.2f ms longest; batch of 10 %.2f ms mean; files at most %llu KB\n",
                total / kSaves, longest, batches / kBatches, largest / 1024);
    std::error_code ec;
    fs::remove_all(dir, ec);
}
