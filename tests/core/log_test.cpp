// The log: a bounded history read by line number, sinks, and writers on several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"

namespace ld {
namespace {

/// Collects what it is handed (the log calls it under its own mutex).
struct Collector : log::Sink {
    std::vector<std::pair<log::Level, std::string>> lines;
    void write(log::Level level, const std::string& line) override { lines.emplace_back(level, line); }
};

/// Installs a collecting sink for one test and puts the previous sink back.
struct LogTest : ::testing::Test {
    std::shared_ptr<Collector> sink = std::make_shared<Collector>();
    std::shared_ptr<log::Sink> before;
    void SetUp() override {
        before = log::setSink(sink);
        log::clearHistory();
    }
    void TearDown() override {
        log::setSink(before);
        log::setPrintLevel(log::Level::Info);
        log::setPrinting(true);
    }
};

TEST_F(LogTest, HistoryKeepsTheNewestLinesAndReadersCountFromTheirMark) {
    const std::uint64_t mark = log::lineCount();
    const std::size_t written = log::kHistoryLines + 100;
    for (std::size_t i = 0; i < written; ++i) log::debug("line ", i);
    EXPECT_EQ(log::lineCount(), mark + written);
    const auto kept = log::history();
    ASSERT_EQ(kept.size(), log::kHistoryLines);
    EXPECT_EQ(kept.front(), "line 100");
    EXPECT_EQ(kept.back(), "line " + std::to_string(written - 1));
    EXPECT_EQ(log::firstKept(), mark + 100);
    // A reader's mark from before the dropped lines sees what is kept; a later mark sees less.
    EXPECT_EQ(log::history(mark).front(), "line 100");
    EXPECT_EQ(log::history(mark + 101).front(), "line 101");
    EXPECT_TRUE(log::contains("line 100", mark));
    EXPECT_FALSE(log::contains("line 100", mark + written - 2)) << "a reader sees nothing before its mark";
    EXPECT_EQ(log::history(mark + written - 2).size(), 2u);
    EXPECT_TRUE(log::history(mark + written).empty());
    log::clearHistory();
    EXPECT_TRUE(log::history().empty());
    EXPECT_EQ(log::lineCount(), mark + written) << "numbers go on counting across a clear";
}

TEST_F(LogTest, HistoryIsBoundedInBytesButKeepsTheNewestLineWhateverItsSize) {
    const std::string kb(1024, 'x');
    for (int i = 0; i < 2048; ++i) log::debug(i, kb);
    std::size_t bytes = 0;
    for (const auto& l : log::history()) bytes += l.size();
    EXPECT_LE(bytes, log::kHistoryBytes);
    EXPECT_GT(bytes, log::kHistoryBytes - 2048);
    const std::string huge(log::kHistoryBytes + 10, 'y');
    log::info(huge);
    ASSERT_EQ(log::history().size(), 1u);
    EXPECT_EQ(log::history().back(), huge);
}

TEST_F(LogTest, SinkGetsLinesFromThePrintLevelUpAndTheListenerGetsEveryLine) {
    std::vector<std::string> heard;
    const log::Listener previous = log::setListener([&](log::Level, const std::string& l) { heard.push_back(l); });
    log::debug("quiet");
    log::warn("loud ", 3);
    log::setPrinting(false);
    log::error("unprinted");
    log::setPrinting(true);
    log::setPrintLevel(log::Level::Debug);
    log::debug("now printed");
    log::setListener(previous);
    const std::vector<std::pair<log::Level, std::string>> printed{{log::Level::Warn, "loud 3"},
                                                                  {log::Level::Debug, "now printed"}};
    EXPECT_EQ(sink->lines, printed);
    EXPECT_EQ(heard, (std::vector<std::string>{"quiet", "loud 3", "unprinted", "now printed"}));
    EXPECT_EQ(log::history(), heard);
}

// Writers on worker threads (as the sound callback and the advert provider write) while the
// main thread writes and reads the history: every line arrives whole, none lost or doubled,
// and each thread's lines keep their order. The thread-sanitizer preset runs this.
TEST_F(LogTest, LinesFromSeveralThreadsAtOnceArriveWholeAndInOrder) {
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    std::atomic<bool> go{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([t, &go] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kLines; ++i) log::info("thread ", t, " line ", i);
        });
    go = true;
    std::size_t seen = 0;
    for (int i = 0; i < kLines; ++i) {
        log::info("main line ", i);
        seen = std::max(seen, log::history().size());
        (void)log::contains("thread 0 line 0");
        (void)log::lineCount();
    }
    for (auto& w : writers) w.join();
    EXPECT_GT(seen, 0u);
    const auto lines = log::history();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>((kThreads + 1) * kLines));
    EXPECT_EQ(sink->lines.size(), lines.size());
    std::vector<int> next(kThreads, 0);
    for (const std::string& l : lines) {
        int t = -1, i = -1;
        if (std::sscanf(l.c_str(), "thread %d line %d", &t, &i) != 2) continue;
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(i, next[static_cast<std::size_t>(t)]++) << l;
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[static_cast<std::size_t>(t)], kLines);
}

} // namespace
} // namespace ld
