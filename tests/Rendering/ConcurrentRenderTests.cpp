#include "QuenfoldKit/MarkdownHTMLService.hpp"
#include "QuenfoldKit/OutlineService.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace MD = QuenfoldKit::MarkdownHTMLService;

namespace {

// Strikethrough, a table and task lists: each comes from an extension, and the parser's shared
// state is what concurrent parses trip over.
const std::string document = "# Notes\n\n~~gone~~ and *kept*\n\n| a | b |\n|:-|-:|\n| x | ~~y~~ |\n\n"
                             "- [x] done\n- [ ] open\n\nText with `code` and a [link](other.md).\n";

// Renders `document` `perThread` times on each of `threads` threads, all starting together, and
// returns every result.
std::vector<std::string> renderConcurrently(int threads, int perThread) {
    std::vector<std::string> results(static_cast<std::size_t>(threads * perThread));
    std::atomic<int> ready{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < threads) std::this_thread::yield();
            for (int i = 0; i < perThread; ++i)
                results[static_cast<std::size_t>(t * perThread + i)] = MD::render(document).html;
        });
    for (auto& th : pool) th.join();
    return results;
}

// How many of `results` differ from a single-threaded render.
int mismatches(const std::vector<std::string>& results) {
    const std::string reference = MD::render(document).html;
    int bad = 0;
    for (const auto& r : results) bad += r != reference;
    return bad;
}

TEST(ConcurrentRenders, AgreeWithASingleThreadedRender) {
    const std::string reference = MD::render(document).html;
    ASSERT_NE(reference.find("<del>gone</del>"), std::string::npos);
    ASSERT_NE(reference.find("<td align=\"right\"><del>y</del></td>"), std::string::npos);
    ASSERT_NE(reference.find("checked=\"\""), std::string::npos);
    EXPECT_EQ(mismatches(renderConcurrently(8, 150)), 0);

    // The outline scanner runs beside renders and shares nothing with them.
    std::thread outline([] {
        for (int i = 0; i < 200; ++i) ASSERT_EQ(QuenfoldKit::OutlineService::parse(document).size(), 1u);
    });
    EXPECT_EQ(mismatches(renderConcurrently(4, 50)), 0);
    outline.join();
}

TEST(ConcurrentRenders, FirstRendersOfAProcess) {
    // Each child is a fresh process (re-executed, not forked), so its first parses, the ones
    // that register the extensions, are the concurrent ones.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int round = 0; round < 4; ++round)
        EXPECT_EXIT(std::exit(mismatches(renderConcurrently(16, 4)) == 0 ? 0 : 3), testing::ExitedWithCode(0), "")
            << "round " << round;
}

} // namespace
