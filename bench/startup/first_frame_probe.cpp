// Watches a column of the X screen until the 3D view's first frame shows in
// it: a grey pixel of the grid (red, green and blue within 3 of one another,
// between 0x60 and 0xC0), which neither the window's own background, nor the
// page's (#202020), nor an empty screen has. Prints the wall-clock time of
// that moment in milliseconds since 1970 and exits; gives up after the
// timeout.
//
//   first_frame_probe X Y0 Y1 TIMEOUT_MS
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

bool is_grid_grey(unsigned long pixel) {
    const int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
    const auto close = [](int a, int c) { return a - c <= 3 && c - a <= 3; };
    return close(r, g) && close(g, b) && r >= 0x60 && r <= 0xc0;
}

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: first_frame_probe X Y0 Y1 TIMEOUT_MS\n");
        return 2;
    }
    const int x = std::atoi(argv[1]), y0 = std::atoi(argv[2]), y1 = std::atoi(argv[3]);
    const double deadline = now_ms() + std::atof(argv[4]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "first_frame_probe: cannot open display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    std::printf("ready\n");
    std::fflush(stdout);
    while (now_ms() < deadline) {
        XImage* image = XGetImage(display, root, x, y0, 1, static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
        if (image) {
            bool seen = false;
            for (int y = 0; y < y1 - y0 && !seen; ++y) seen = is_grid_grey(XGetPixel(image, 0, y));
            XDestroyImage(image);
            if (seen) {
                std::printf("%.1f\n", now_ms());
                return 0;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::fprintf(stderr, "first_frame_probe: no frame before the timeout\n");
    return 1;
}
