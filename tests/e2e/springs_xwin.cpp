// springs_xwin: the window helper scripts/run.sh uses on a virtual X server.
//
// Usage: springs_xwin find PID SECONDS   prints the id of PID's window once it is mapped
//        springs_xwin shot WINDOW FILE   writes the window's pixels to FILE as a PPM
//        springs_xwin close WINDOW       asks the window to close, as a close button does
// Exits with status 0 on success, 1 on failure, 2 on a usage error.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "x_window.h"

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "Usage: %s find PID SECONDS | shot WINDOW FILE | close WINDOW\n", argv[0]);
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    TrapXErrors();
    int status = 2;
    if (strcmp(argv[1], "find") == 0 && argc == 4) {
        const pid_t pid = static_cast<pid_t>(atol(argv[2]));
        const int tries = atoi(argv[3]) * 50;
        status = 1;
        for (int i = 0; i < tries; ++i) {
            if (Window window = FindProcessWindow(display, pid)) {
                printf("%lu\n", window);
                status = 0;
                break;
            }
            usleep(20000);
        }
    } else if (strcmp(argv[1], "shot") == 0 && argc == 4) {
        Picture picture;
        const Window window = strtoul(argv[2], nullptr, 0);
        status = ReadWindow(display, window, &picture) && WritePpm(picture, argv[3]) ? 0 : 1;
    } else if (strcmp(argv[1], "close") == 0 && argc == 3) {
        const Window window = strtoul(argv[2], nullptr, 0);
        status = WindowExists(display, window) ? 0 : 1;
        if (status == 0)
            SendDeleteWindow(display, window);
        if (XErrorCount(display) != 0)
            status = 1;
    }
    if (status == 2)
        fprintf(stderr, "Usage: %s find PID SECONDS | shot WINDOW FILE | close WINDOW\n", argv[0]);
    XCloseDisplay(display);
    return status;
}
