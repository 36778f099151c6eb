// The program as a user meets it: a real window on a virtual X server, real keys and clicks,
// and the window closed as a window manager closes it.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstring>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "picture.h"
#include "session.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Generous: the sanitizer build on a loaded machine draws a frame in tens of milliseconds.
constexpr auto kFrameTimeout = seconds(20);
constexpr auto kExitTimeout = seconds(20);
// The lattice moves by frames, one step each, so rest is judged by frames, never by the
// clock: a slow machine draws fewer frames in the same time. Pressed against a bound, the
// lattice can sit there for over a hundred and fifty frames and still spring off once more.
constexpr int kRestFrames = 250;
// Bounds the wait for rest; only reached when something is broken or the machine is crawling.
constexpr auto kRestTimeout = seconds(60);
// The whole-window pushes that span kRestFrames frames, set once the session has counted how
// many pushes a frame makes.
int rest_pushes = kRestFrames * 2;

// Whether the program runs on sdl12-compat, rather than on the classic library.
const bool kOnCompat = strcmp(SPRINGS_SDL_IMPLEMENTATION, "compat") == 0;

const std::regex kRateLine("([0-9]+\\.[0-9]{2}) frames per second\n");

// Takes screenshots until one satisfies the test, or the timeout passes; the last one taken
// is left in picture either way.
bool WaitForPicture(const std::function<bool(const Picture &)> &test, Picture *picture,
                    Clock::duration timeout = kFrameTimeout)
{
    const auto deadline = Clock::now() + timeout;
    do {
        if (TakeScreenshot(picture) && test(*picture))
            return true;
        std::this_thread::sleep_for(milliseconds(10));
    } while (Clock::now() < deadline);
    return false;
}

bool HasSprites(const Picture &p) { return SpriteExtent(p).count > 0; }

// The bounds keep a body's centre half a sprite from each edge, so a body resting on one
// reaches the window's edge but for the transparent rim of the sample sprite.
constexpr int kEdgeSlack = 3;
bool AtTop(const Picture &p) { return HasSprites(p) && SpriteExtent(p).min_y <= kEdgeSlack; }
bool AtLeft(const Picture &p) { return HasSprites(p) && SpriteExtent(p).min_x <= kEdgeSlack; }
bool AtBottom(const Picture &p)
{
    return HasSprites(p) && SpriteExtent(p).max_y >= p.height - 1 - kEdgeSlack;
}
bool AtRight(const Picture &p)
{
    return HasSprites(p) && SpriteExtent(p).max_x >= p.width - 1 - kEdgeSlack;
}

// Waits for the lattice to come to rest where the test says: to be seen there in every
// screenshot across kRestFrames frames. It bounces off a bound at first, since nothing damps
// the springs.
void ExpectComesToRest(const std::function<bool(const Picture &)> &where, const char *name)
{
    Picture picture;
    WatchFrames();
    const auto deadline = Clock::now() + kRestTimeout;
    int since = -1;  // the pushes counted before the first screenshot of this stay there
    bool shown = true, rested = false;
    while (!rested && Clock::now() < deadline) {
        // The count is read before the picture, which shows that frame or a later one.
        const int pushes = PushesSoFar();
        if (!(shown = TakeScreenshot(&picture)))
            break;
        if (!where(picture))
            since = -1;
        else if (since < 0)
            since = pushes;
        else
            rested = pushes - since >= rest_pushes;
        if (!rested)
            std::this_thread::sleep_for(milliseconds(10));
    }
    StopWatchingFrames();
    ASSERT_TRUE(shown) << "the window went away";
    ASSERT_TRUE(rested) << "the lattice never came to rest " << name << ": "
                        << SavePicture(picture, name);
}

// Watches the lattice stay where the test says, in every screenshot across twice kRestFrames
// frames.
void ExpectStays(const std::function<bool(const Picture &)> &where, const char *name)
{
    Picture picture;
    WatchFrames();
    const auto deadline = Clock::now() + kRestTimeout;
    bool stayed = true, shown = true;
    while (PushesSoFar() < 2 * rest_pushes && Clock::now() < deadline) {
        if (!(shown = TakeScreenshot(&picture)) || !(stayed = where(picture)))
            break;
        std::this_thread::sleep_for(milliseconds(10));
    }
    const int pushes = PushesSoFar();
    StopWatchingFrames();
    ASSERT_TRUE(shown) << "the window went away";
    ASSERT_TRUE(stayed) << "the lattice left " << name << ": " << SavePicture(picture, name);
    ASSERT_GE(pushes, 2 * rest_pushes) << "the program stopped drawing";
}

// Checks the program's orderly end after its window was closed: status 0, the frame-rate line
// last, nothing on standard error.
void ExpectCleanExit()
{
    ASSERT_TRUE(WaitForExit(kExitTimeout)) << "the program did not end after its window closed";
    ASSERT_TRUE(WIFEXITED(session.wait_status) && WEXITSTATUS(session.wait_status) == 0)
        << "wait status " << session.wait_status << ", standard error:\n"
        << ProgramErrors();
    const std::string out = ProgramOutput();
    const size_t last_line = out.rfind('\n', out.size() >= 2 ? out.size() - 2 : 0);
    const std::string tail = last_line == std::string::npos ? out : out.substr(last_line + 1);
    EXPECT_TRUE(std::regex_match(tail, kRateLine)) << "output:\n" << out;
    EXPECT_EQ(ProgramErrors(), "");
}

void ExpectCleanClose()
{
    CloseWindow();
    ExpectCleanExit();
}

TEST(Close, EndsWithStatusZeroAndTheFrameRate)
{
    ASSERT_TRUE(StartSession({}));
    Picture picture;
    ASSERT_TRUE(WaitForPicture(HasSprites, &picture));
    ExpectCleanClose();
    EXPECT_FALSE(WindowExists(session.display, session.window));
}

// A task bar, a window switcher and an overview show the window by its title: the program's
// name, both as X's own WM_NAME (in Latin-1 or X's compound text, which for ASCII are the
// same bytes) and as the UTF-8 name of today's desktops, _NET_WM_NAME.
TEST(Window, IsTitledWithTheProgramsName)
{
    ASSERT_TRUE(StartSession({}));
    std::string type;
    EXPECT_EQ(WindowTextProperty(session.display, session.window, "WM_NAME", &type), "springs");
    EXPECT_TRUE(type == "STRING" || type == "COMPOUND_TEXT") << "WM_NAME of type " << type;
    EXPECT_EQ(WindowTextProperty(session.display, session.window, "_NET_WM_NAME", &type),
              "springs");
    EXPECT_EQ(type, "UTF8_STRING");
    ExpectCleanClose();
}

// The pass of the loop that sees the close request still draws its frame. The program is
// paused in its wait before a frame and the request queued; once resumed it draws that
// frame, handles the request in its next pass and waits there again, where it is paused once
// more: it must still push a frame after that before its window goes.
TEST(Close, DrawsOneMoreFrameAfterTheRequest)
{
    // The wait happens only in the first 833 ms of the loop and lasts 15 ms; a machine too
    // busy to catch it there twice gets another run. A program that ends without drawing
    // after the request is never caught the second time.
    bool caught = false;
    for (int attempt = 0; attempt < 3 && !caught; ++attempt) {
        ASSERT_TRUE(StartSession({}));
        Picture picture;
        ASSERT_TRUE(WaitForPicture(HasSprites, &picture));
        if (!PauseProgramInFrameWait(milliseconds(400)))
            continue;
        WatchFrames();
        CloseWindow();
        XSync(session.display, False);
        ResumeProgram();
        ASSERT_TRUE(WaitForPushes(1, kFrameTimeout)) << "no frame after the pause";
        caught = PauseProgramInFrameWait(milliseconds(300));
    }
    ASSERT_TRUE(caught) << "the program was never caught waiting after the close request";
    // Start counting afresh: everything pushed so far came before this wait.
    StopWatchingFrames();
    WatchFrames();
    ResumeProgram();
    EXPECT_GE(PushesUntilWindowGone(kExitTimeout), 1);
    ExpectCleanExit();
}

// Events queued behind the close request are still handled in the same pass: here a click,
// which leaves its trace on the server, the pointer at the centre, after the program is gone.
TEST(Close, StillHandlesTheEventsQueuedAfterIt)
{
    ASSERT_TRUE(StartSession({}));
    Picture picture;
    ASSERT_TRUE(WaitForPicture(HasSprites, &picture));
    PauseProgram();
    MovePointer(50, 60);
    CloseWindow();
    ClickButton(1);
    ResumeProgram();
    ExpectCleanExit();
    int x = 0, y = 0;
    ASSERT_TRUE(PointerPosition(&x, &y));
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
}

TEST(Keys, ArrowsTiltGravityAndGravityKeepsThem)
{
    constexpr int kBurst = 100;
    ASSERT_TRUE(StartSession({}));
    Picture picture;
    ASSERT_TRUE(WaitForPicture(HasSprites, &picture));
    rest_pushes = kRestFrames * PushesPerFrame();
    // No window manager: the keyboard goes to the window under the pointer.
    MovePointer(session.width / 2, session.height / 2);

    // Each press adds one unit, and gravity keeps it: a hundred up, then two hundred down is a
    // hundred down. So strong a pull flattens the lattice's bounces against the bound.
    PressKeys(XK_Up, kBurst);
    ExpectComesToRest(AtTop, "at the top");
    PressKeys(XK_Down, 2 * kBurst);
    ExpectComesToRest(AtBottom, "at the bottom");

    // Every press comes with its release, and gravity keeps what the press added: the
    // lattice stays down. (A release on its own never reaches the program: SDL passes on
    // only releases of keys it saw go down.)
    ExpectStays(AtBottom, "the bottom");

    PressKeys(XK_Left, kBurst);
    ExpectComesToRest([](const Picture &p) { return AtLeft(p) && AtBottom(p); },
                      "at the bottom left");
    PressKeys(XK_Right, 2 * kBurst);
    ExpectComesToRest([](const Picture &p) { return AtRight(p) && AtBottom(p); },
                      "at the bottom right");
    ExpectCleanClose();
}

// A click with any button puts the pointer at (w / 2, h / 2), halves rounded toward zero.
struct ClickCase {
    const char *name;
    std::vector<std::string> args;
    int centre_x, centre_y;
};

void PrintTo(const ClickCase &c, std::ostream *out)
{
    *out << c.name;
}

class Click : public testing::TestWithParam<ClickCase> {};

TEST_P(Click, AnyButtonPutsThePointerAtTheCentre)
{
    const ClickCase &c = GetParam();
    ASSERT_TRUE(StartSession(c.args));
    Picture picture;
    ASSERT_TRUE(WaitForPicture(HasSprites, &picture));
    // 1 to 3 are the buttons, 4 and 5 the wheel. (X's sideways wheel, 6 and 7, is no SDL 1.2
    // button: sdl12-compat does not report it at all.)
    for (unsigned int button = 1; button <= 5; ++button) {
        SCOPED_TRACE("button " + std::to_string(button));
        const int from_x = 10 + 30 * static_cast<int>(button), from_y = 400 - 20 * button;
        MovePointer(from_x, from_y);
        int x = 0, y = 0;
        ASSERT_TRUE(PointerPosition(&x, &y));
        ASSERT_EQ(x, from_x);
        ASSERT_EQ(y, from_y);
        ClickButton(button);
        const auto deadline = Clock::now() + kFrameTimeout;
        while (PointerPosition(&x, &y) && (x != c.centre_x || y != c.centre_y) &&
               Clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(5));
        EXPECT_EQ(x, c.centre_x);
        EXPECT_EQ(y, c.centre_y);
    }
    ExpectCleanClose();
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Click,
    testing::Values(ClickCase{"default", {}, 320, 240},
                    ClickCase{"odd_801x599", {"-width", "801", "-height", "599"}, 400, 299}),
    [](const testing::TestParamInfo<ClickCase> &info) { return info.param.name; });

// What the window shows, at each size and depth and with each surface flag: black, white
// springs, sprites whose corners let the background through. On a 24-bit server SDL emulates
// the depths it lacks.
struct ShowCase {
    const char *name;
    std::vector<std::string> args;
    int width, height;
    int bpp;  // the depth the start-up report names; 0 where it is the library's choice
};

void PrintTo(const ShowCase &c, std::ostream *out)
{
    *out << c.name;
}

class Shows : public testing::TestWithParam<ShowCase> {};

TEST_P(Shows, TheLatticeOnBlack)
{
    const ShowCase &c = GetParam();
    ASSERT_TRUE(StartSession(c.args));
    EXPECT_EQ(session.width, c.width);
    EXPECT_EQ(session.height, c.height);
    Picture picture;
    ASSERT_TRUE(WaitForPicture(HasSprites, &picture));
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.height, c.height);
    const std::string faults = LatticeFaults(picture);
    EXPECT_EQ(faults, "") << SavePicture(picture, "lattice");
    ExpectCleanClose();
    if (c.bpp) {
        const std::string report = "Screen is at " + std::to_string(c.bpp) + " bits per pixel\n";
        EXPECT_EQ(ProgramOutput().rfind(report, 0), 0u) << ProgramOutput();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Shows,
    testing::Values(ShowCase{"default", {}, 640, 480, 0},
                    ShowCase{"size_800x600", {"-width", "800", "-height", "600"}, 800, 600, 0},
                    ShowCase{"bpp8", {"-bpp", "8"}, 640, 480, 8},
                    ShowCase{"bpp16", {"-bpp", "16"}, 640, 480, 16},
                    ShowCase{"bpp24", {"-bpp", "24"}, 640, 480, 24},
                    ShowCase{"bpp32", {"-bpp", "32"}, 640, 480, 32},
                    ShowCase{"flip", {"-flip"}, 640, 480, 0},
                    ShowCase{"hw", {"-hw"}, 640, 480, 0},
                    ShowCase{"bpp16_flip_hw", {"-bpp", "16", "-flip", "-hw"}, 640, 480, 16}),
    [](const testing::TestParamInfo<ShowCase> &info) { return info.param.name; });

// Full screen on a display larger than the screen (the server's 1024 x 768 against 640 x 480):
// sdl12-compat draws the screen scaled up to the display's size, as it does on a desktop scaled
// by 2. An 8-bit screen holds at most 256 colours, and nearest scaling shows no others; linear
// scaling blends neighbouring pixels into colours the screen never had, the springs' white
// with the black into grey. The program asks for nearest unless the user chose a method. (With
// no window manager, SDL 2's full-screen window keeps its first size and shows part of the
// scaled picture: enough to see how it was scaled.) The classic library does not scale: it
// centres the screen on the display, in a window of its own that the fixture does not watch;
// nor does sdl12-compat over SDL 3 (under sdl2-compat) here, which shows it unscaled.
struct ScalingCase {
    const char *name;
    std::vector<std::string> environment;
    bool crisp;
};

void PrintTo(const ScalingCase &c, std::ostream *out)
{
    *out << c.name;
}

class FullScreen : public testing::TestWithParam<ScalingCase> {};

TEST_P(FullScreen, ScalesAsTheUserChoseOrCrisply)
{
    if (!kOnCompat)
        GTEST_SKIP() << "the classic library does not scale the screen";
    const ScalingCase &c = GetParam();
    ASSERT_TRUE(StartSession({"-fullscreen", "-bpp", "8"}, c.environment));
    const Window root = DefaultRootWindow(session.display);
    Picture picture;
    const auto deadline = Clock::now() + kFrameTimeout;
    while (!(ReadWindow(session.display, root, &picture) && HasSprites(picture)) &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(10));
    ASSERT_TRUE(HasSprites(picture)) << SavePicture(picture, "screen");
    if (!ShownEnlarged(picture))
        GTEST_SKIP() << "this SDL shows the full screen unscaled: no scaling to judge";
    const std::set<uint32_t> colours(picture.rgb.begin(), picture.rgb.end());
    if (c.crisp)
        EXPECT_LE(colours.size(), 256u) << SavePicture(picture, "screen");
    else
        EXPECT_GT(colours.size(), 256u) << SavePicture(picture, "screen");
    ExpectCleanClose();
}

INSTANTIATE_TEST_SUITE_P(
    Scaling, FullScreen,
    testing::Values(ScalingCase{"unchosen", {}, true},
                    ScalingCase{"nearest_chosen", {"SDL12COMPAT_SCALE_METHOD=nearest"}, true},
                    ScalingCase{"linear_chosen", {"SDL12COMPAT_SCALE_METHOD=linear"}, false}),
    [](const testing::TestParamInfo<ScalingCase> &info) { return info.param.name; });

}  // namespace
