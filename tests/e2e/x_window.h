// x_window.h: what the end-to-end tests and scripts/run.sh do to the program's window through
// Xlib: find it, read its pixels and ask it to close, as a window manager would.
#ifndef SPRINGS_TESTS_E2E_X_WINDOW_H
#define SPRINGS_TESTS_E2E_X_WINDOW_H

#include <sys/types.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

// A window's pixels as 0xRRGGBB, row by row from the top-left corner.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;
};

// Replaces Xlib's default error handler, which ends the process, with one that counts errors.
// A window that goes away while it is being read is then a failed call, not a dead test.
void TrapXErrors();
// Number of X errors seen since TrapXErrors, after a round trip to the server.
int XErrorCount(Display *display);

// The viewable top-level window whose _NET_WM_PID is pid (the topmost, if there are more), or
// 0 when there is none yet.
Window FindProcessWindow(Display *display, pid_t pid);

// The window's property of that name as text (WM_NAME, _NET_WM_NAME): its bytes, whatever
// its type, and the type's name in *type. Empty, with an empty *type, where the window has no
// such property.
std::string WindowTextProperty(Display *display, Window window, const char *name,
                               std::string *type);

// False once the window no longer exists (or never did).
bool WindowExists(Display *display, Window window);

// Reads the whole window from the server. Returns false, leaving picture alone, when the
// window has gone or cannot be read.
bool ReadWindow(Display *display, Window window, Picture *picture);

// Sends the WM_DELETE_WINDOW message a window manager's close button sends.
void SendDeleteWindow(Display *display, Window window);

// Writes the picture as a binary PPM (P6). Returns false if the file cannot be written.
bool WritePpm(const Picture &picture, const char *path);

#endif
