// The seam to the shell's main window: creating it and running its message
// loop on the main thread, and closing it from the boot thread.
#pragma once

// Creates the main window with the start screen and runs its message loop
// until the window is destroyed. False when the window cannot be created
// (the loop is then not run).
bool SHELL_RunMainWindow(void* instance);
// Asks the window's thread to close the main window (boot thread, state 7).
void SHELL_CloseMainWindow();
