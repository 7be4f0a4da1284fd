// Test tool: watches one pixel of the X screen and prints each colour it
// takes, with the wall-clock time at which it was first seen, until it is
// killed or `limit-ms` has passed.
//
//   x11_pixel_watch <x> <y> <interval-ms> <limit-ms> [every]
//
// Prints "ready" once the first colour is read, then one line per colour:
// "<milliseconds since 1970> <r> <g> <b>" (the first line is the colour at
// the start). With "every", one line per read instead, with the time the read
// was sent: the pixel had that colour at that time or later.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace {

double wall_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
    const bool every = argc == 6 && std::string_view(argv[5]) == "every";
    if (argc != 5 && !every) {
        std::fprintf(stderr, "usage: x11_pixel_watch <x> <y> <interval-ms> <limit-ms> [every]\n");
        return 2;
    }
    const int x = std::atoi(argv[1]);
    const int y = std::atoi(argv[2]);
    const auto interval = std::chrono::microseconds(static_cast<long>(std::atof(argv[3]) * 1000));
    const double limit_ms = std::atof(argv[4]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "x11_pixel_watch: cannot open display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    const double start = wall_ms();
    unsigned long last = ~0UL;
    bool announced = false;
    while (wall_ms() - start < limit_ms) {
        const double sent = wall_ms();
        XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) {
            std::fprintf(stderr, "x11_pixel_watch: cannot read the pixel at %d, %d\n", x, y);
            return 1;
        }
        const unsigned long pixel = XGetPixel(image, 0, 0);
        const double seen = wall_ms();
        XDestroyImage(image);
        if (every || pixel != last) {
            std::printf("%.1f %lu %lu %lu\n", every ? sent : seen, (pixel >> 16) & 0xff, (pixel >> 8) & 0xff,
                        pixel & 0xff);
            last = pixel;
        }
        if (!announced) {
            std::printf("ready\n");
            announced = true;
        }
        std::fflush(stdout);
        std::this_thread::sleep_for(interval);
    }
    XCloseDisplay(display);
    return 0;
}
