// The digital down-converter behind "DDC1:": 16-bit register requests, the
// base setups and the DDC self-test (test scripts and the clock check).
// Called from the shell's start-up thread; no lock.
#pragma once

#include <cstdint>

#include "common/return_code.h"
#include "platform/devio/ddc_requests.h"

// Last-error values: which step of a DDC operation failed.
enum eDDC_LAST_ERROR : uint16_t {
  DDC_ERR_NONE = 0,
  DDC_ERR_OPEN = 1,
  DDC_ERR_INIT = 2,
  DDC_ERR_WRITE = 3,
  DDC_ERR_READ = 4,
  DDC_ERR_SCRIPT_OPEN = 5,
  DDC_ERR_COMPARE = 6,
  DDC_ERR_UNKNOWN_COMMAND = 7,
  DDC_ERR_CLOCK_CHECK = 9,
};

struct sDDC_STATE {
  uint16_t usBaseSetup = 0;  // number of the base setup last loaded, 0 after opening
  uint16_t usLastError = 0;
};
extern sDDC_STATE g_sDDC;

// Result of one test script.
struct sDDC_TEST_RESULT {
  uint16_t usErrorCode;  // 0, or the last-error value
  uint16_t usLine;       // failing line; on success the number of lines read
  uint16_t usAddress;
  uint16_t usMask;
  uint16_t usExpected;
  uint16_t usRead;
};
static_assert(sizeof(sDDC_TEST_RESULT) == 12);

// Opens "DDC1:" and sends the initialisation request (part of HWD_Init):
// 408 with last error 1 or 2.
eReturnCode DDC_OpenChannel();
void DDC_CloseChannel();

// 408 (last error 3 / 4) without a channel or when the request fails.
eReturnCode DDC_WriteRegister(uint16_t page, uint16_t reg, uint16_t value);
eReturnCode DDC_ReadRegister(uint16_t page, uint16_t reg, uint16_t* value);
// Writes the records in order: 0, or 408 at the first failed write.
eReturnCode DDC_WriteTable(const sDDC_REQUEST* records, uint32_t count);
// Writes the base setup with that number (from the image's table file when
// there is one, else the stand-in table, see ddc_base_setups.h): 404 for a
// number that is not a base setup, 414 for a table file that is not valid.
eReturnCode DDC_SetBaseSetup(uint16_t number);
// Runs directory + name + ".gc101".
eReturnCode DDC_RunScript(const char16_t* name, const char16_t* directory, sDDC_TEST_RESULT* result);
// The five test scripts in order, then their log line on the first failure.
eReturnCode DDC_Test(const char16_t* directory);

constexpr int kDDC_TEST_SCRIPTS = 5;
extern const char16_t* const g_apwstrDDC_TEST_SCRIPTS[kDDC_TEST_SCRIPTS];
