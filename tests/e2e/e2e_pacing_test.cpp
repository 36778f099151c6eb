// The pacing of the main loop, seen from outside: during its first 833 ms every frame waits
// 15 ms, afterwards frames follow as fast as the display takes them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <thread>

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

TEST(Pacing, ALongerRunStopsWaiting)
{
    const double rate = RunFor(seconds(3));
    // Had every frame waited 15 ms, the rate would be at most 66.67.
    EXPECT_GT(rate, 2 * kPacedRate);
}

}  // namespace
