// The pixels of a window on an X server, as a user's screenshot tool would
// take them (XGetImage), for the desktop-window test. Kept apart because
// Xlib's macros clash with the platform's names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Top-down RGB bytes of the window titled title on display; empty when it
// is not found or not viewable.
std::vector<uint8_t> GrabXWindow(const std::string& display, const std::string& title, int* width,
                                 int* height);
