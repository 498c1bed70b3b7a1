// GrabXWindow (x_window_grab.h).
#include "tests/tools/x_window_grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

#include "tests/support/x_find_window.h"

// width and height are written only when an image was taken, so check the result for emptiness
// before using them.
std::vector<uint8_t> GrabXWindow(const std::string& display, const std::string& title, int* width,
                                 int* height) {
  std::vector<uint8_t> rgb;
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return rgb;
  const Window w = ulmix_test::FindXWindowByName(d, DefaultRootWindow(d), title.c_str());
  XWindowAttributes attr;
  // XGetImage on a window that is not viewable raises an X error, which by default ends the
  // process.
  if (w && XGetWindowAttributes(d, w, &attr) && attr.map_state == IsViewable) {
    XImage* image = XGetImage(d, w, 0, 0, unsigned(attr.width), unsigned(attr.height), AllPlanes, ZPixmap);
    if (image) {
      *width = attr.width;
      *height = attr.height;
      rgb.resize(size_t(attr.width) * size_t(attr.height) * 3);
      for (int y = 0; y < attr.height; ++y) {
        for (int x = 0; x < attr.width; ++x) {
          const unsigned long p = XGetPixel(image, x, y);
          // Three bytes per pixel, row by row: at width 100, x 2, y 1 starts at byte 306.
          uint8_t* o = &rgb[(size_t(y) * size_t(attr.width) + size_t(x)) * 3];
          // The masks come from the image itself; red mask 0xFF0000 shifts by 16, so 0x123456
          // gives 0x12.
          o[0] = uint8_t((p & image->red_mask) >> __builtin_ctzl(image->red_mask));
          o[1] = uint8_t((p & image->green_mask) >> __builtin_ctzl(image->green_mask));
          o[2] = uint8_t((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
        }
      }
      XDestroyImage(image);
    }
  }
  XCloseDisplay(d);
  return rgb;
}
