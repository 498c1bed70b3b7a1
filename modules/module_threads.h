// The module libraries' start, thread procedures and release, in the order
// FirmwareMain calls them. The thread procedures take a null argument and
// return 0 when the firmware quits.
#pragma once

#include <cstdint>

#include "common/return_code.h"
#include "platform/gui/windows/window.h"

// Remote-control start message, filled by FirmwareMain before RCS_Init.
extern char16_t RCS_wstrStartMsg[80];

eReturnCode DC_Init(bool simulation);
eReturnCode MRT_Init();
eReturnCode RCS_Init();
eReturnCode GUI_Init(plat::HINSTANCE instance);

uint32_t DC_MainProc(void* argument);   // device control
uint32_t MRT_MainProc(void* argument);  // measurement routines
uint32_t MC_MainProc(void* argument);   // measurement control
uint32_t GUI_MainProc(void* argument);  // user interface

void RCS_Deinit();
void MRT_Release();
void DC_Release();
