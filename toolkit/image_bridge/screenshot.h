// Screenshots: the display as the shell's main window shows it, saved as
// a time-stamped JPEG or BMP file in the storage root directory.
#pragma once

#include "platform/gui/windows/window.h"

// The window whose contents TakeScreenshot saves; the shell sets it when it
// has created its main window (0: screenshots do nothing).
void SetScreenshotWindow(plat::HWND window);
plat::HWND GetScreenshotWindow();

// Captures (0, 0, g_nDISPLAY_WIDTH, g_nDISPLAY_HEIGHT) of the window and
// writes root path + "YYYYMMDDhhmmss" + ".bmp" (g_bSAVE_SCREEN_SHOT_AS_BMP)
// or ".jpg". Failures are silent: at worst no file appears.
void TakeScreenshot();
