// Reading and closing the program's window through Xlib.
#include "x_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdio>

namespace {

// This count is never reset, so a caller that wants to know whether its own requests failed
// compares the count before and after them.
int x_errors = 0;

// Xlib calls this while it reads an error from the connection. Because it returns, the Xlib call
// under way goes on and can report failure to its caller.
int CountError(Display *, XErrorEvent *)
{
    ++x_errors;
    return 0;
}

// Where a colour channel sits in a pixel, from its mask (0x00FF0000 gives shift 16, 8 bits).
struct Channel {
    int shift;
    int bits;
};

// Counts the zeros below the mask's run of ones, then the ones: 0xF800 gives shift 11 and 5 bits.
Channel ChannelOf(unsigned long mask)
{
    // An empty mask must return here, since the first loop below would never reach a set bit.
    Channel c = {0, 0};
    if (!mask)
        return c;
    while (!(mask & 1)) {
        mask >>= 1;
        ++c.shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++c.bits;
    }
    return c;
}

// A channel scaled to 8 bits, so that full scale is 255 whatever the channel's width.
uint32_t Expand(unsigned long pixel, Channel c)
{
    // With no bits, max would be 0 and the division below would divide by zero.
    if (c.bits == 0)
        return 0;
    const unsigned long max = (1ul << c.bits) - 1;
    const unsigned long v = (pixel >> c.shift) & max;
    // Adding max / 2 rounds to nearest instead of down. For a 5-bit channel max is 31, so 16
    // becomes (4080 + 15) / 31 = 132 and 31 becomes 255.
    return static_cast<uint32_t>((v * 255 + max / 2) / max);
}

bool HasPid(Display *display, Window window, Atom pid_atom, pid_t pid)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    bool match = false;
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        // Xlib hands back format 32 items as an array of long, even where long has 64 bits, so the
        // value is read as an unsigned long and then narrowed.
        if (type == XA_CARDINAL && format == 32 && count == 1)
            match = static_cast<pid_t>(*reinterpret_cast<unsigned long *>(data)) == pid;
        XFree(data);
    }
    return match;
}

}  // namespace

void TrapXErrors()
{
    XSetErrorHandler(CountError);
}

int XErrorCount(Display *display)
{
    // Errors arrive asynchronously. The round trip brings in those of all earlier requests before
    // the count is read.
    XSync(display, False);
    return x_errors;
}

Window FindProcessWindow(Display *display, pid_t pid)
{
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    Window root_return = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count))
        return 0;
    // Children come bottom to top: the last match is the one on top.
    Window found = 0;
    // A window may be destroyed after the tree was queried. Its calls then fail and it is skipped,
    // provided TrapXErrors has replaced the default handler.
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (HasPid(display, children[i], pid_atom, pid) &&
            XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

std::string WindowTextProperty(Display *display, Window window, const char *name,
                               std::string *type)
{
    type->clear();
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::string text;
    // The length is in 32-bit units, so at most 4096 bytes are read and a longer property is cut
    // there.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False,
                           AnyPropertyType, &actual, &format, &count, &after, &data) == Success &&
        data) {
        // A missing property also returns Success, but with type None. Format 8 makes count a
        // number of bytes.
        if (actual != None && format == 8) {
            text.assign(reinterpret_cast<const char *>(data), count);
            char *type_name = XGetAtomName(display, actual);
            if (type_name) {
                *type = type_name;
                XFree(type_name);
            }
        }
        XFree(data);
    }
    return text;
}

bool WindowExists(Display *display, Window window)
{
    // Syncing first charges errors from earlier requests to the old count, so only the query below
    // can change it.
    const int before = XErrorCount(display);
    XWindowAttributes attributes;
    const Status ok = XGetWindowAttributes(display, window, &attributes);
    return ok && XErrorCount(display) == before;
}

bool ReadWindow(Display *display, Window window, Picture *picture)
{
    const int before = XErrorCount(display);
    XWindowAttributes attributes;
    // XGetImage raises an error on a window that is not viewable, so an unmapped one is turned
    // away first.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    XImage *image = XGetImage(display, window, 0, 0, attributes.width, attributes.height,
                              AllPlanes, ZPixmap);
    if (!image || XErrorCount(display) != before) {
        if (image)
            XDestroyImage(image);
        return false;
    }
    const Channel r = ChannelOf(image->red_mask);
    const Channel g = ChannelOf(image->green_mask);
    const Channel b = ChannelOf(image->blue_mask);
    picture->width = image->width;
    picture->height = image->height;
    // The picture is touched only from here on, after every check has passed, which keeps the
    // caller's old contents on failure.
    picture->rgb.assign(static_cast<size_t>(image->width) * image->height, 0);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            picture->rgb[static_cast<size_t>(y) * image->width + x] =
                Expand(p, r) << 16 | Expand(p, g) << 8 | Expand(p, b);
        }
    XDestroyImage(image);
    return true;
}

void SendDeleteWindow(Display *display, Window window)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window,
    // whatever events that client selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    // This sends the request without waiting for an answer. An error from it shows up only at a
    // later sync, such as the one in XErrorCount.
    XFlush(display);
}

bool WritePpm(const Picture &picture, const char *path)
{
    FILE *file = fopen(path, "wb");
    if (!file)
        return false;
    fprintf(file, "P6\n%d %d\n255\n", picture.width, picture.height);
    for (uint32_t p : picture.rgb) {
        // The bytes go out red first, whatever the machine's byte order: 0x112233 is written as 11
        // 22 33.
        const unsigned char bytes[3] = {static_cast<unsigned char>(p >> 16),
                                        static_cast<unsigned char>(p >> 8),
                                        static_cast<unsigned char>(p)};
        fwrite(bytes, 1, 3, file);
    }
    // Closing writes out what is still buffered, so a failure at that point also gives false.
    return fclose(file) == 0;
}
