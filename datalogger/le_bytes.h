// The TOC, series index and data-file headers are byte layouts shared with
// files on the flash: their multi-byte fields are the platform's
// little-endian fields, so a block in memory is the file image itself and can
// be written, read and checksummed as it stands.
#pragma once

#include "platform/text/little_endian.h"

using plat::LeU16;
using plat::LeU32;
using plat::LeU64;
using plat::LoadLe32;
using plat::StoreLe32;
