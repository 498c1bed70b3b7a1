// The shell without its main window: the window's screens are not part of
// this build yet, so creating the window fails, which the boot handles as a
// window that cannot be created (ShellMain goes on to the end of the boot).
// Replaced by the screens' implementation of main_window.h.
#include "shell/main_window.h"

bool SHELL_RunMainWindow(void* /*instance*/) { return false; }

void SHELL_CloseMainWindow() {}
