// Leak-checker settings of sanitizer builds: the desktop's D-Bus library and
// SDL's per-thread state of the (ended) desktop window thread are freed only
// by those libraries' own shutdown, which `ulmix run` does not run (it would
// unload the desktop libraries SDL opened).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libSDL2-2.0.so\n";
}
