// session.h: the end-to-end fixture. One test, one session: a private virtual X server, the
// program started in it from a fresh folder holding icon.bmp, and what a user does to it.
// The session is process-wide; EndSession runs at exit too, so a failed test leaves nothing
// running, and the server and program are also killed if the test process dies.
#ifndef SPRINGS_TESTS_E2E_SESSION_H
#define SPRINGS_TESTS_E2E_SESSION_H

#include <sys/types.h>

#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "x_window.h"

using Clock = std::chrono::steady_clock;

struct Session {
    pid_t server = 0;            // Xvfb, 0 when not running
    pid_t program = 0;           // springs, 0 once it has been reaped
    int wait_status = 0;         // from waitpid, once the program has ended
    Display *display = nullptr;  // the test's own connection to the server
    Window window = 0;           // the program's top-level window
    Window drawn = 0;            // the window inside it that SDL draws into
    unsigned long damage = 0;    // a DAMAGE object on drawn, 0 while frames are not watched
    int damage_event = 0;        // the DAMAGE extension's first event code
    int width = 0;               // the window's size when it appeared
    int height = 0;
    int origin_x = 0;            // the window's top-left corner on the screen
    int origin_y = 0;
    std::string folder;          // the program's current directory: icon.bmp, its output
    Clock::time_point launched;  // just before the program was started
    Clock::time_point appeared;  // when its window was first seen drawn into
};

extern Session session;

// Starts a server and the program with these arguments, and waits for its window. Returns
// false, after reporting why as a test failure, if either does not come up. environment holds
// NAME=VALUE entries set for the program alone.
bool StartSession(const std::vector<std::string> &args,
                  const std::vector<std::string> &environment = {});
// Kills whatever is still running, closes the connection and removes the folder (which is
// kept, and its path printed, when the test has failed).
void EndSession();

// The program's window as it is on the server now. False once the window is gone.
bool TakeScreenshot(Picture *picture);
// Saves the picture in the session folder, for a failure message; returns the path.
std::string SavePicture(const Picture &picture, const char *name);
// Asks the window to close, as a window manager's close button does.
void CloseWindow();

// Waits up to the timeout for the program to end; true if it did. Then wait_status holds how.
bool WaitForExit(Clock::duration timeout);
// Waits up to the timeout for the program's window to be destroyed.
bool WaitForWindowGone(Clock::duration timeout);
// Pauses and resumes the program (SIGSTOP, SIGCONT); X input sent meanwhile waits for it.
void PauseProgram();
void ResumeProgram();
// Pauses the program while it sleeps in its 15 ms wait between handling events and drawing,
// which it does only in its first 833 ms. False, with the program running, if that could not
// be caught before the timeout or the program ended.
bool PauseProgramInFrameWait(Clock::duration timeout);

// Watches the window being pushed to the server from now on, through the DAMAGE extension:
// each frame pushes the whole window once or more (SDL's implementations differ) within a
// few milliseconds. Exact when the program is paused; otherwise a push under way may be
// missed.
void WatchFrames();
// Waits up to the timeout for this many more whole-window pushes; false if they did not come.
bool WaitForPushes(int pushes, Clock::duration timeout);
// The whole-window pushes since WatchFrames, those the server has sent so far included.
int PushesSoFar();
// Ends WatchFrames and drops the reports still queued.
void StopWatchingFrames();
// How many whole-window pushes one frame makes in this session: counted from one of the
// program's waits before a frame to the next, the least of a few tries. Only the first 833 ms
// of the loop have such waits; when none could be caught it is the most that any SDL makes,
// two, so that counting frames by it never counts more than were drawn.
int PushesPerFrame();
// The number of whole-window pushes since WatchFrames, once the window has been destroyed,
// waiting up to the timeout for that. Negative if it was not.
int PushesUntilWindowGone(Clock::duration timeout);

// What the program wrote to standard output and standard error so far.
std::string ProgramOutput();
std::string ProgramErrors();

// Real input through the XTEST extension, as from a keyboard and a mouse. Each call waits
// until the server has taken the event.
void PressKey(unsigned long keysym);    // press and release
// Presses and releases the key this many times. SDL keeps at most 128 events between two
// passes of the program's loop and drops the rest, so the presses go in small groups, each
// after the program has drawn two frames since the last: it has then handled the group.
// Needs WatchFrames not to be active.
void PressKeys(unsigned long keysym, int count);
void ClickButton(unsigned int button);  // 1 to 3, and 4 to 7 for the wheels
// Moves the pointer to (x, y) in the window's coordinates, which may lie outside it.
void MovePointer(int x, int y);
// Where the pointer is, in the window's coordinates, also once the window has gone.
bool PointerPosition(int *x, int *y);

#endif
