// The pacing of the main loop, seen from outside: during its first 833 ms every frame waits
// 15 ms, afterwards frames follow as fast as the display takes them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "session.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr double kPacedRate = 1000.0 / 15;  // frames per second at most while frames wait
constexpr auto kWarmUp = milliseconds(833);
constexpr int kAttempts = 5;

// Runs the program for about this long after its window appears, closes it and returns the
// rate it reported, or a negative value after a failure.
double RunFor(Clock::duration length)
{
    if (!StartSession({}))
        return -1;
    std::this_thread::sleep_until(session.appeared + length);
    CloseWindow();
    EXPECT_TRUE(WaitForWindowGone(seconds(20)));
    EXPECT_TRUE(WaitForExit(seconds(20)));
    EXPECT_TRUE(WIFEXITED(session.wait_status) && WEXITSTATUS(session.wait_status) == 0)
        << "wait status " << session.wait_status << ", standard error:\n"
        << ProgramErrors();
    std::smatch m;
    const std::string out = ProgramOutput();
    if (!std::regex_search(out, m, std::regex("([0-9]+\\.[0-9]{2}) frames per second\n$"))) {
        ADD_FAILURE() << "no frame-rate line:\n" << out;
        return -1;
    }
    return atof(m[1].str().c_str());
}

TEST(Pacing, AShortRunWaitsEveryFrame)
{
    // The loop's clock starts after the program does and stops before its window goes, so a
    // run whose window went within 833 ms of the start was paced throughout. A run slowed past
    // that by a busy machine proves nothing, and is tried again.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const double rate = RunFor(milliseconds(350));
        ASSERT_GE(rate, 0);
        const auto lasted = Clock::now() - session.launched;
        if (lasted >= kWarmUp)
            continue;
        EXPECT_GT(rate, 0);
        EXPECT_LE(rate, 66.67) << "at most " << kPacedRate;
        return;
    }
    FAIL() << "no run ended within " << kWarmUp.count() << " ms of its start";
}

// The program's waits and frames on its own clock, from the preloaded pacing shim: every wait
// and its length, and when each frame was pushed.
struct PacingLog {
    std::vector<unsigned> wait_lengths, wait_ticks, frame_ticks;
};

PacingLog ReadPacingLog(const std::string &path)
{
    PacingLog log;
    std::ifstream in(path);
    std::string kind;
    while (in >> kind) {
        unsigned a = 0, b = 0;
        if (kind == "delay" && in >> a >> b) {
            log.wait_lengths.push_back(a);
            log.wait_ticks.push_back(b);
        } else if (kind == "frame" && in >> a) {
            log.frame_ticks.push_back(a);
        } else {
            ADD_FAILURE() << "unreadable pacing log " << path;
            break;
        }
    }
    return log;
}

// Judged on the program's own clock, as the shim saw it, so that a slow machine, which draws
// fewer frames, cannot fail it: the waits, each of 15 ms, end within 833 ms of the loop's start,
// and frames go on without them.
TEST(Pacing, ALongerRunStopsWaiting)
{
    const char *asan = getenv("ASAN_OPTIONS");
    const std::string asan_options = std::string(asan ? asan : "") + (asan ? ":" : "") +
                                     "verify_asan_link_order=0";
    // The sanitizer runtime must come first among the program's libraries; the preloaded
    // shim comes before it, which is sound here, since the shim uses no sanitizer.
    setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
    setenv("LD_PRELOAD", SPRINGS_PACING_SHIM, 1);
    setenv("SPRINGS_PACING_LOG", "pacing.txt", 1);
    const double rate = RunFor(seconds(3));
    unsetenv("LD_PRELOAD");
    unsetenv("SPRINGS_PACING_LOG");
    if (asan)
        setenv("ASAN_OPTIONS", asan, 1);
    else
        unsetenv("ASAN_OPTIONS");
    ASSERT_GT(rate, 0);

    const std::string path = session.folder + "/pacing.txt";
    const PacingLog log = ReadPacingLog(path);
    ASSERT_FALSE(log.wait_ticks.empty()) << "no frame waited: " << path;
    ASSERT_FALSE(log.frame_ticks.empty()) << "no frame was pushed: " << path;
    for (unsigned length : log.wait_lengths)
        EXPECT_EQ(length, 15u);
    // The loop reads its clock's start before its first wait, so every wait made within 833 ms
    // of that start lies within 833 ms of the first wait.
    const unsigned first = log.wait_ticks.front(), last = log.wait_ticks.back();
    EXPECT_LT(last - first, kWarmUp.count()) << path;
    // The run lasted well past the waits, and frames went on after the last one.
    ASSERT_GE(log.frame_ticks.back() - first, 2 * kWarmUp.count())
        << "the run ended too soon to tell: " << path;
    EXPECT_GT(log.frame_ticks.back(), last);
}

}  // namespace
