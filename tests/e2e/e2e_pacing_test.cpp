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

constexpr auto kWarmUp = milliseconds(833);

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

// The program's waits and frames on its own clock, from the preloaded pacing shim: every wait
// and its length, and when each frame was pushed.
struct PacingLog {
    std::vector<unsigned> wait_lengths, wait_ticks, frame_ticks;
    std::string order;  // 'w' for a wait, 'f' for a frame, as they came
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
            log.order += 'w';
        } else if (kind == "frame" && in >> a) {
            log.frame_ticks.push_back(a);
            log.order += 'f';
        } else {
            ADD_FAILURE() << "unreadable pacing log " << path;
            break;
        }
    }
    return log;
}

// Runs the program for 3 s with the pacing shim preloaded; returns its log, and its folder's
// path for a failure's message.
PacingLog RunLogged(std::string *path)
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
    EXPECT_GT(rate, 0);
    *path = session.folder + "/pacing.txt";
    return ReadPacingLog(*path);
}

// Both judged on the program's own clock, as the shim saw it, so that a slow machine, which
// draws fewer frames and starts more slowly, cannot fail them.

// Every frame of the first 833 ms waits 15 ms before it is drawn, and none after: the log is
// wait, frame, wait, frame ..., then frames alone, the first frame without a wait 833 ms or
// more after the first wait (the loop's clock starts just before it).
TEST(Pacing, EveryFrameOfTheFirst833MsWaits)
{
    std::string path;
    const PacingLog log = RunLogged(&path);
    ASSERT_FALSE(log.wait_ticks.empty()) << "no frame waited: " << path;
    for (unsigned length : log.wait_lengths)
        EXPECT_EQ(length, 15u);
    const size_t waits = log.wait_ticks.size();
    std::string paced;
    for (size_t i = 0; i < waits; ++i)
        paced += "wf";
    ASSERT_EQ(log.order.substr(0, 2 * waits), paced) << path;
    ASSERT_EQ(log.order.find('w', 2 * waits), std::string::npos) << path;
    ASSERT_GT(log.frame_ticks.size(), waits) << "the run ended too soon to tell: " << path;
    constexpr unsigned kClockSlack = 10;  // ms between the loop's clock start and its first wait
    EXPECT_GE(log.frame_ticks[waits] - log.wait_ticks.front() + kClockSlack, kWarmUp.count())
        << path;
}

// The waits end within 833 ms of the loop's start, and frames go on without them.
TEST(Pacing, ALongerRunStopsWaiting)
{
    std::string path;
    const PacingLog log = RunLogged(&path);
    ASSERT_FALSE(log.wait_ticks.empty()) << "no frame waited: " << path;
    ASSERT_FALSE(log.frame_ticks.empty()) << "no frame was pushed: " << path;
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
