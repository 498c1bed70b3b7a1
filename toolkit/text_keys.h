// The text keys of the user interface as objects, one for each entry of
// text_key_list.h, and their registry.
#pragma once

#include "toolkit/resource_key.h"
#include "toolkit/text_key_list.h"

#define ULMIX_DECLARE_TEXT_KEY(name) extern CResourceKey name;
ULMIX_TEXT_KEYS(ULMIX_DECLARE_TEXT_KEY)
#undef ULMIX_DECLARE_TEXT_KEY
