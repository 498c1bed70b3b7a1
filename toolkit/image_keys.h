// The image table: image key, resource key and (empty) file path of the 20
// images of the user interface, built at program start.
#pragma once

#include "platform/text/text.h"

struct sIMAGE_KEY {
  plat::WString imageKey;
  plat::WString resourceKey;
  plat::WString filePath;
};

constexpr int32_t IMAGE_KEY_COUNT = 20;
extern const sIMAGE_KEY g_asImageKeys[IMAGE_KEY_COUNT];
