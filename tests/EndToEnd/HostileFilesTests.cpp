// The preview program on documents that name files far too large to inline or to serve: it ends
// by itself, with a snapshot, and its memory stays well under a gigabyte.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Outcome {
    bool exited = false;    ///< ended by itself, not killed after the wait below
    int status = -1;        ///< its exit status
    long peakKilobytes = 0; ///< the largest resident size of it or of a process it waited for
};

Outcome runPreview(const fs::path& png, const fs::path& document) {
    std::vector<std::string> argv{QF_PREVIEW_PROGRAM, "--snapshot", png.string(), document.string()};
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    Outcome outcome;
    const bool spawned = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned) return outcome;

    // These pages report their first screen at once; the program would give up waiting for it
    // only after 120 s, so two and a half minutes mean it hangs.
    int wstatus = 0;
    rusage usage{};
    const auto deadline = std::chrono::steady_clock::now() + 150s;
    pid_t ended = 0;
    while ((ended = ::wait4(pid, &wstatus, WNOHANG, &usage)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::wait4(pid, &wstatus, 0, &usage);
        return outcome;
    }
    outcome.exited = WIFEXITED(wstatus);
    outcome.status = outcome.exited ? WEXITSTATUS(wstatus) : -1;
    outcome.peakKilobytes = usage.ru_maxrss;
    return outcome;
}

TEST(HostileFiles, HugeFilesNamedByADocumentNeitherAbortNorExhaustMemory) {
    const fs::path dir = fs::temp_directory_path() / ("qf-hostile-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Sparse files that take no disk: a terabyte, 120 MB, and one just under what a handler serves.
    for (const auto& [name, size] : {std::pair{"huge.png", std::uintmax_t{1} << 40},
                                     std::pair{"big.bin", std::uintmax_t{120} << 20},
                                     std::pair{"served.bin", (std::uintmax_t{16} << 20) - 1}}) {
        std::ofstream(dir / name).close();
        fs::resize_file(dir / name, size);
    }
    std::string tenTimes;
    for (int i = 0; i < 10; ++i) tenTimes += "![b](big.bin)\n\n";
    // Forty answers that each pass the handler's bound: together they must not be held at once.
    std::string fortyServed;
    for (int i = 0; i < 40; ++i)
        fortyServed += "<img src=\"qf:///" + (dir / "served.bin").string() + "?" + std::to_string(i) + "\">\n";
    const std::vector<std::pair<std::string, std::string>> documents = {
        {"inlined.md", "![x](huge.png)\n"},
        {"served.md", "<img src=\"qf:///" + (dir / "huge.png").string() + "\">\n\ntext\n"},
        {"ten-times.md", tenTimes},
        {"forty-served.md", fortyServed},
    };
    for (const auto& [name, text] : documents) {
        SCOPED_TRACE(name);
        std::ofstream(dir / name) << text;
        const fs::path png = dir / (name + ".png");
        const Outcome outcome = runPreview(png, dir / name);
        EXPECT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_TRUE(fs::exists(png) && fs::file_size(png) > 0);
#if !defined(__SANITIZE_ADDRESS__)
        // The sanitizers' own bookkeeping makes resident sizes meaningless.
        EXPECT_LT(outcome.peakKilobytes, 512 * 1024) << "peak resident kB";
#endif
    }
    fs::remove_all(dir);
}

} // namespace
