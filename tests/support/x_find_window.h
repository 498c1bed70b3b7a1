// Finds a window of an X display by its title, searching the tree below w
// depth first (the window tests look up the instrument's desktop window).
#pragma once

#include <X11/Xlib.h>

#include <cstring>

namespace ulmix_test {

inline Window FindXWindowByName(Display* d, Window w, const char* name) {
  char* n = nullptr;
  if (XFetchName(d, w, &n) && n) {
    const bool match = std::strcmp(n, name) == 0;
    XFree(n);
    if (match) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = FindXWindowByName(d, children[i], name);
  if (children) XFree(children);
  return found;
}

}  // namespace ulmix_test
