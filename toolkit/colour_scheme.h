// The colour scheme: a table of default colours per colour key, overlaid by
// a user table whose entries start as COLOUR_NOT_SET. Built when the shell
// builds its main window and freed when it tears it down; lookups before
// and after return 0 (black).
#pragma once

#include <cstdint>

#include "toolkit/colour_keys.h"

constexpr uint32_t COLOUR_NOT_SET = 0x010101;

extern uint32_t* g_aulDefaultScheme;
extern uint32_t* g_aulUserScheme;

void InitDefaultColourScheme();
uint32_t GetSchemeColour(const CResourceKey& key);
void FreeColourScheme();

// User colours. COLOUR_NOT_SET cannot be chosen (it means "no user
// colour"); setting it clears the entry. False without tables.
bool SetUserSchemeColour(const CResourceKey& key, uint32_t colour);
void ResetUserScheme();
