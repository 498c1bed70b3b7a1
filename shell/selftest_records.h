// The self-test records in the registry: the result table copied under
// "_SelfTest\" before every firmware start, for other programs to show.
// The keys are provisioned; the shell only opens them.
#pragma once

#include <cstdint>

#include "common/return_code.h"
#include "shell/post.h"

constexpr uint32_t kHKEY_LOCAL_MACHINE = 0x80000002u;

struct sSELFTEST_REGISTRY {
  uint32_t hRootKey;  // only HKEY_LOCAL_MACHINE exists on the platform
  char16_t wstrBaseKey[128];
  char16_t wstrNrOfTests[30];
  char16_t wstrName[30];
  char16_t wstrState[30];
  char16_t wstrStep[30];
  char16_t wstrComment[30];
  char16_t wstrErrorCode[30];
  char16_t wstrBlinkCode[30];
};

void SELFTEST_BuildDescription(sSELFTEST_REGISTRY* description);
eReturnCode SELFTEST_WriteRecords(const sSELFTEST_TABLE* table);
eReturnCode SELFTEST_WriteCount(const sSELFTEST_REGISTRY* description, uint32_t count);
eReturnCode SELFTEST_WriteEntry(const sSELFTEST_REGISTRY* description, const sSELFTEST_ENTRY* entry,
                                int index);
