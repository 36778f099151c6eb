// The end-to-end fixture: a private Xvfb, the program in it, and real input.
// gtest before Xlib, whose macros (None, Bool, Status) break gtest's templates.
#include <gtest/gtest.h>

#include "session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

Session session;

namespace {

namespace fs = std::filesystem;

// Start-up under the sanitizers on a busy two-core machine can take seconds; these bounds
// only matter when something is broken.
constexpr auto kServerStartTimeout = std::chrono::seconds(30);
constexpr auto kWindowTimeout = std::chrono::seconds(30);
constexpr auto kServerStopTimeout = std::chrono::seconds(5);
constexpr auto kPollInterval = std::chrono::milliseconds(5);
// SDL pushes the whole window once or twice a frame, so five pushes span two whole frames.
constexpr int kMostPushesPerFrame = 2;
constexpr int kPushesForTwoFrames = 2 * kMostPushesPerFrame + 1;

bool exit_hook_registered = false;
int pushes_seen = 0;  // whole-window pushes since WatchFrames

// In a freshly forked child: die with the test process, so that nothing outlives a test that
// is killed (by a ctest timeout, say) before its clean-up runs.
void DieWithParent(pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
}

std::string ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts Xvfb on the first free display. -displayfd lets the server pick the number and tell
// it once it accepts connections, so parallel tests never race for one. -noreset keeps the
// server from resetting when its last client leaves.
bool StartServer(std::string *display_name)
{
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return false;
    }
    const pid_t parent = getpid();
    const std::string log = (fs::path(session.folder) / "xvfb.log").string();
    const pid_t pid = fork();
    if (pid == 0) {
        DieWithParent(parent);
        close(fds[0]);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
               "-noreset", "-nolisten", "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        ADD_FAILURE() << "fork: " << strerror(errno);
        return false;
    }
    session.server = pid;

    std::string number;
    const auto deadline = Clock::now() + kServerStartTimeout;
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd p = {fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[32];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;  // the server died
        number.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        ADD_FAILURE() << "Xvfb did not start:\n" << ReadFile(log);
        return false;
    }
    *display_name = ":" + number.substr(0, number.find('\n'));
    return true;
}

pid_t StartProgram(const std::string &display_name, const std::vector<std::string> &args,
                   const std::vector<std::string> &environment)
{
    std::vector<std::string> argv_text = {SPRINGS_PROGRAM};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t parent = getpid();
    const int connection = ConnectionNumber(session.display);
    const pid_t pid = fork();
    if (pid == 0) {
        DieWithParent(parent);
        close(connection);
        if (chdir(session.folder.c_str()) != 0)
            _exit(127);
        const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0)
            _exit(127);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        setenv("DISPLAY", display_name.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // The program's own choice of scaling is what the tests see, unless one sets another.
        unsetenv("SDL12COMPAT_SCALE_METHOD");
        for (const std::string &entry : environment) {
            const size_t equals = entry.find('=');
            setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Reaps the program if it has ended; true if it has.
bool ProgramEnded()
{
    if (session.program == 0)
        return true;
    int status = 0;
    if (waitpid(session.program, &status, WNOHANG) != session.program)
        return false;
    session.wait_status = status;
    session.program = 0;
    return true;
}

void Settle()
{
    XSync(session.display, False);
}

// The system call the paused program is in, from /proc, or -1.
long CurrentSystemCall()
{
    const std::string text = ReadFile("/proc/" + std::to_string(session.program) + "/syscall");
    return text.empty() ? -1 : strtol(text.c_str(), nullptr, 10);
}

// Takes the damage reports queued so far; returns the number of whole-window pushes among
// them.
int TakeQueuedPushes()
{
    int pushes = 0;
    XEvent event;
    while (XCheckTypedEvent(session.display, session.damage_event + XDamageNotify, &event)) {
        const XDamageNotifyEvent &d = *reinterpret_cast<XDamageNotifyEvent *>(&event);
        if (d.area.width != session.width || d.area.height != session.height)
            continue;
        ++pushes;
    }
    return pushes;
}

}  // namespace

bool StartSession(const std::vector<std::string> &args, const std::vector<std::string> &environment)
{
    EndSession();
    if (!exit_hook_registered) {
        atexit(EndSession);
        exit_hook_registered = true;
    }
    session = Session();

    std::string pattern = (fs::temp_directory_path() / "springs-e2e-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "mkdtemp: " << strerror(errno);
        return false;
    }
    session.folder = pattern;
    fs::copy_file(SPRINGS_ICON, fs::path(session.folder) / "icon.bmp");

    std::string display_name;
    if (!StartServer(&display_name))
        return false;
    // The number is written when the server listens; it must also answer before the program
    // is started on it, so the first connection is retried for a bounded time.
    const auto answer_deadline = Clock::now() + kServerStartTimeout;
    session.display = XOpenDisplay(display_name.c_str());
    while (!session.display && Clock::now() < answer_deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        session.display = XOpenDisplay(display_name.c_str());
    }
    if (!session.display) {
        ADD_FAILURE() << "cannot connect to the server at " << display_name << ":\n"
                      << ReadFile(fs::path(session.folder) / "xvfb.log");
        return false;
    }
    TrapXErrors();

    session.launched = Clock::now();
    session.program = StartProgram(display_name, args, environment);
    if (session.program < 0) {
        session.program = 0;
        ADD_FAILURE() << "fork: " << strerror(errno);
        return false;
    }
    const auto deadline = session.launched + kWindowTimeout;
    while (Clock::now() < deadline) {
        if (ProgramEnded()) {
            ADD_FAILURE() << "the program ended before its window appeared, wait status "
                          << session.wait_status << "\nstdout:\n"
                          << ProgramOutput() << "stderr:\n"
                          << ProgramErrors();
            return false;
        }
        // Some SDLs map a first window and replace it at once with the one they draw in:
        // the window is the one that gets the first frame.
        const Window found = FindProcessWindow(session.display, session.program);
        if (found && found != session.window) {
            StopWatchingFrames();
            session.window = found;
            XWindowAttributes attributes;
            XGetWindowAttributes(session.display, session.window, &attributes);
            session.width = attributes.width;
            session.height = attributes.height;
            Window child = 0;
            XTranslateCoordinates(session.display, session.window, attributes.root, 0, 0,
                                  &session.origin_x, &session.origin_y, &child);
            WatchFrames();
        }
        if (session.window && WaitForPushes(1, kPollInterval)) {
            StopWatchingFrames();
            session.appeared = Clock::now();
            return true;
        }
        if (!found)
            std::this_thread::sleep_for(kPollInterval);
    }
    StopWatchingFrames();
    ADD_FAILURE() << "no window appeared for the program";
    return false;
}

void EndSession()
{
    if (session.program > 0) {
        kill(session.program, SIGKILL);
        waitpid(session.program, nullptr, 0);
        session.program = 0;
    }
    if (session.display) {
        XCloseDisplay(session.display);
        session.display = nullptr;
    }
    if (session.server > 0) {
        kill(session.server, SIGTERM);
        const auto deadline = Clock::now() + kServerStopTimeout;
        while (waitpid(session.server, nullptr, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(session.server, SIGKILL);
                waitpid(session.server, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(kPollInterval);
        }
        session.server = 0;
    }
    if (!session.folder.empty()) {
        const testing::UnitTest *unit = testing::UnitTest::GetInstance();
        const bool failed = testing::Test::HasFailure() || unit->failed_test_count() > 0;
        if (failed) {
            fprintf(stderr, "The program's folder is kept: %s\n", session.folder.c_str());
        } else {
            std::error_code ignored;
            fs::remove_all(session.folder, ignored);
        }
        session.folder.clear();
    }
}

bool TakeScreenshot(Picture *picture)
{
    return ReadWindow(session.display, session.window, picture);
}

std::string SavePicture(const Picture &picture, const char *name)
{
    const std::string path = (fs::path(session.folder) / name).string() + ".ppm";
    WritePpm(picture, path.c_str());
    return path;
}

void CloseWindow()
{
    SendDeleteWindow(session.display, session.window);
}

bool WaitForExit(Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!ProgramEnded()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

bool WaitForWindowGone(Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (WindowExists(session.display, session.window)) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void PauseProgram()
{
    kill(session.program, SIGSTOP);
    // Wait until it has really stopped, so that nothing it does afterwards can race the test.
    const std::string stat = "/proc/" + std::to_string(session.program) + "/stat";
    for (int i = 0; i < 2000; ++i) {
        const std::string text = ReadFile(stat);
        const size_t paren = text.rfind(')');
        if (paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] == 'T')
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Settle();
}

void ResumeProgram()
{
    kill(session.program, SIGCONT);
}

bool PauseProgramInFrameWait(Clock::duration timeout)
{
    // SDL_Delay sleeps in nanosleep or clock_nanosleep; once a stop has interrupted that
    // sleep, the kernel carries it on as restart_syscall. Nothing else in the loop sleeps:
    // waiting for the server is a poll.
    const long sleeps[] = {SYS_nanosleep, SYS_clock_nanosleep, SYS_restart_syscall};
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline && !ProgramEnded()) {
        PauseProgram();
        const long call = CurrentSystemCall();
        for (long s : sleeps)
            if (call == s)
                return true;
        ResumeProgram();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    return false;
}

void WatchFrames()
{
    StopWatchingFrames();
    pushes_seen = 0;
    int error_base = 0;
    if (!XDamageQueryExtension(session.display, &session.damage_event, &error_base)) {
        ADD_FAILURE() << "the server has no DAMAGE extension";
        return;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(session.display, session.window, &root, &parent, &children, &count);
    session.drawn = count > 0 ? children[0] : session.window;
    if (children)
        XFree(children);
    session.damage = XDamageCreate(session.display, session.drawn, XDamageReportRawRectangles);
    Settle();
    // A new damage object first reports the whole window, which is no frame.
    TakeQueuedPushes();
}

bool WaitForPushes(int pushes, Clock::duration timeout)
{
    const int until = PushesSoFar() + pushes;
    const auto deadline = Clock::now() + timeout;
    while (PushesSoFar() < until && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pushes_seen >= until;
}

int PushesSoFar()
{
    Settle();
    pushes_seen += TakeQueuedPushes();
    return pushes_seen;
}

void StopWatchingFrames()
{
    if (session.damage) {
        XDamageDestroy(session.display, session.damage);
        session.damage = 0;
    }
    Settle();
    TakeQueuedPushes();
}

int PushesPerFrame()
{
    constexpr int kTries = 3;
    int least = kMostPushesPerFrame;
    for (int i = 0; i < kTries; ++i) {
        if (!PauseProgramInFrameWait(std::chrono::milliseconds(300)))
            break;
        WatchFrames();
        ResumeProgram();
        // The frame after this wait pushes at least once, and the next wait comes after all
        // of its pushes. A wait missed makes the count span more frames, never fewer.
        const bool drew = WaitForPushes(1, kWindowTimeout);
        const bool caught = drew && PauseProgramInFrameWait(std::chrono::milliseconds(300));
        if (caught) {
            // The program is stopped: whatever it sent before has reached the server by now.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            least = std::min(least, PushesSoFar());
            ResumeProgram();
        }
        StopWatchingFrames();
        if (!caught)
            break;
    }
    return least;
}

int PushesUntilWindowGone(Clock::duration timeout)
{
    int pushes = 0;
    const auto deadline = Clock::now() + timeout;
    bool gone = false;
    while (!gone && Clock::now() < deadline) {
        gone = !WindowExists(session.display, session.window);
        pushes += TakeQueuedPushes();
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The damage object went with its window.
    session.damage = 0;
    return gone ? pushes : -1;
}

std::string ProgramOutput()
{
    return ReadFile(fs::path(session.folder) / "stdout.txt");
}

std::string ProgramErrors()
{
    return ReadFile(fs::path(session.folder) / "stderr.txt");
}

namespace {

void KeyDown(unsigned long keysym)
{
    XTestFakeKeyEvent(session.display, XKeysymToKeycode(session.display, keysym), True,
                      CurrentTime);
    Settle();
}

void KeyUp(unsigned long keysym)
{
    XTestFakeKeyEvent(session.display, XKeysymToKeycode(session.display, keysym), False,
                      CurrentTime);
    Settle();
}

}  // namespace

void PressKey(unsigned long keysym)
{
    KeyDown(keysym);
    KeyUp(keysym);
    // SDL takes a release followed within 2 ms by a press of the same key for the keyboard's
    // auto-repeat and drops both; no person types that fast.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
}

void PressKeys(unsigned long keysym, int count)
{
    constexpr int kGroup = 10;  // 20 events, with room for the pointer's and focus events
    WatchFrames();
    for (int i = 0; i < count; ++i) {
        PressKey(keysym);
        if ((i + 1) % kGroup == 0 || i + 1 == count)
            if (!WaitForPushes(kPushesForTwoFrames, kWindowTimeout))
                ADD_FAILURE() << "the program drew no frames after key presses";
    }
    StopWatchingFrames();
}

void ClickButton(unsigned int button)
{
    XTestFakeButtonEvent(session.display, button, True, CurrentTime);
    XTestFakeButtonEvent(session.display, button, False, CurrentTime);
    Settle();
}

void MovePointer(int x, int y)
{
    XWarpPointer(session.display, None, session.window, 0, 0, 0, 0, x, y);
    Settle();
}

bool PointerPosition(int *x, int *y)
{
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(session.display, DefaultRootWindow(session.display), &root, &child,
                       &root_x, &root_y, &window_x, &window_y, &mask))
        return false;
    *x = root_x - session.origin_x;
    *y = root_y - session.origin_y;
    return true;
}
