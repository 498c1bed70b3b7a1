/*
 * Drives the down-converter through one process-wide channel handle: register writes and reads are
 * requests on it, and record tables, base setups and test scripts are built from them. The channel
 * has to be opened first, as register accesses without it fail with 408. A failed request or
 * script step leaves its code in g_sDDC.usLastError, which a later success does not clear. The
 * self-test reads its scripts in chunks, splits them into lines, parses and executes each line,
 * and ends at the first script that fails.
 */
#include "hwdriver/ddc.h"

#include <memory>
#include <string>

#include "diagnostics/log.h"
#include "hwdriver/ddc_base_setups.h"
#include "hwdriver/ddc_script.h"
#include "platform/devio/devio.h"
#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"
#include "platform/text/text.h"

sDDC_STATE g_sDDC;

// File names without the extension, in running order. DDC_RunScript compares with the exact text
// "RCK100R0" to start the clock check, so renaming it here alone would drop that check.
const char16_t* const g_apwstrDDC_TEST_SCRIPTS[kDDC_TEST_SCRIPTS] = {u"basic_check", u"RCK100R0", u"rsin_r0",
                                                                     u"tsin_r0", u"rby_r0"};

namespace {

std::unique_ptr<plat::devio::Device> g_hDDC;  // null: the invalid handle

constexpr size_t kScriptPathChars = 135;
constexpr uint16_t kClockCheckRegister = 0x1F;
struct ClockCheck {
  uint16_t usPage;
  uint16_t usExpected;
};
// Read after "RCK100R0" has configured the DDC clock.
constexpr ClockCheck kClockChecks[] = {{0x13, 0x64CF}, {0x33, 0x4747}, {0x53, 0x7BD9}, {0x73, 0x4747}};

sDDC_TEST_RESULT Result(uint16_t error, uint16_t line, uint16_t address, uint16_t mask, uint16_t expected,
                        uint16_t read) {
  return sDDC_TEST_RESULT{error, line, address, mask, expected, read};
}

// Reads the script line by line; onLine returns a non-zero code to stop.
template <class F>
eReturnCode ForEachLine(plat::fs::File& file, F&& onLine) {
  CDdcScriptLineSplitter splitter;
  char chunk[512];
  eReturnCode stop = RC_OK;
  auto visit = [&](std::string_view line) {
    // Feed cannot be interrupted, so after a stop the rest of the chunk is still split into lines,
    // but none of them is executed.
    if (stop == RC_OK) stop = onLine(line);
  };
  for (;;) {
    uint32_t got = 0;
    if (!file.Read(chunk, sizeof chunk, &got) || got == 0) break;  // a read error ends the text
    splitter.Feed(chunk, got, visit);
    if (stop != RC_OK) return stop;
  }
  splitter.Finish(visit);
  return stop;
}

}  // namespace

eReturnCode DDC_OpenChannel() {
  // Cleared before the open, so that a failed open also reports no setup.
  g_sDDC.usBaseSetup = 0;
  g_hDDC = plat::devio::Device::Open(u"DDC1:");
  if (!g_hDDC) {
    g_sDDC.usLastError = DDC_ERR_OPEN;
    return RC_DEVICE;
  }
  if (!g_hDDC->IoControl(kIOCTL_DDC_INIT, nullptr, 0, nullptr, 0)) {
    g_sDDC.usLastError = DDC_ERR_INIT;
    return RC_DEVICE;
  }
  return RC_OK;
}

void DDC_CloseChannel() {
  g_hDDC.reset();
}

eReturnCode DDC_WriteRegister(uint16_t page, uint16_t reg, uint16_t value) {
  const sDDC_REQUEST in{page, reg, value};
  if (!g_hDDC || !g_hDDC->IoControl(kIOCTL_DDC_WRITE_REGISTER, &in, sizeof in, nullptr, 0)) {
    g_sDDC.usLastError = DDC_ERR_WRITE;
    return RC_DEVICE;
  }
  return RC_OK;
}

// On failure *value keeps what the caller put there.
eReturnCode DDC_ReadRegister(uint16_t page, uint16_t reg, uint16_t* value) {
  const sDDC_REQUEST in{page, reg, 0};
  sDDC_REPLY out{};
  if (!g_hDDC || !g_hDDC->IoControl(kIOCTL_DDC_READ_REGISTER, &in, sizeof in, &out, sizeof out)) {
    g_sDDC.usLastError = DDC_ERR_READ;
    return RC_DEVICE;
  }
  *value = out.usValue;
  return RC_OK;
}

// Records written before a failure stay in the chip; nothing is rolled back. A count of 0
// succeeds.
eReturnCode DDC_WriteTable(const sDDC_REQUEST* records, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const eReturnCode rc = DDC_WriteRegister(records[i].usPage, records[i].usRegister, records[i].usValue);
    if (rc != RC_OK) return rc;
  }
  return RC_OK;
}

eReturnCode DDC_SetBaseSetup(uint16_t number) {
  // The image's real table when it has one; a damaged one is an error, never
  // a silent fall-back to the stand-in data.
  CDdcBaseSetupFile file;
  const sDDC_BASE_SETUP* setup = nullptr;
  if (plat::fs::Exists(kDDC_BASE_SETUP_FILE)) {
    std::string bytes;
    if (!plat::fs::ReadWholeFile(kDDC_BASE_SETUP_FILE, bytes) ||
        !file.Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
      if (pGlobalTraceLog != nullptr)
        pGlobalTraceLog->WriteLine(u"DDC base setup table %s not valid", kDDC_BASE_SETUP_FILE);
      return RC_NOT_VALID;
    }
    // The setup found points into records owned by file, so file is declared outside this block
    // and has to live until the table is written.
    setup = file.Find(number);
  } else {
    setup = DDC_FindBaseSetup(number);
  }
  if (setup == nullptr) return RC_ARGUMENT;
  g_sDDC.usBaseSetup = number;
  return DDC_WriteTable(setup->psRecords, kDDC_BASE_SETUP_RECORDS);
}

// Each line is executed as soon as it is read, so register writes made before a failing line
// remain. Every return path fills *result, whatever the outcome.
eReturnCode DDC_RunScript(const char16_t* name, const char16_t* directory, sDDC_TEST_RESULT* result) {
  char16_t path[kScriptPathChars];
  path[0] = 0;
  // A path cut to the buffer would name another file: it counts as not found.
  const bool fits = plat::AppendBounded(path, kScriptPathChars, directory) &&
                    plat::AppendBounded(path, kScriptPathChars, name) &&
                    plat::AppendBounded(path, kScriptPathChars, u".gc101");
  auto file = fits ? plat::fs::File::Open(path, plat::fs::kRead, plat::fs::Disposition::OpenExisting,
                                          plat::fs::kShareRead)
                   : nullptr;
  if (!file) {
    *result = Result(DDC_ERR_SCRIPT_OPEN, 0, 0, 0, 0, 0);
    g_sDDC.usLastError = DDC_ERR_SCRIPT_OPEN;
    return RC_CANNOT_OPEN;
  }

  // Number of the line being executed, raised only when that line passes. After three good lines
  // it is 4, hence the line - 1 in the final result; an empty script reports 0.
  uint16_t line = 1;
  const eReturnCode rc = ForEachLine(*file, [&](std::string_view text) -> eReturnCode {
    const sDDC_SCRIPT_LINE cmd = DDC_ParseScriptLine(text);
    switch (cmd.eCommand) {
      case eDdcScriptCommand::Write:
        if (DDC_WriteRegister(kDDC_NO_PAGE, cmd.usAddress, cmd.usValue) != RC_OK) {
          *result = Result(DDC_ERR_WRITE, line, cmd.usAddress, 0, cmd.usValue, 0);
          return RC_DEVICE;
        }
        break;
      case eDdcScriptCommand::Compare: {
        uint16_t value = 0;
        if (DDC_ReadRegister(kDDC_NO_PAGE, cmd.usAddress, &value) != RC_OK) {
          *result = Result(DDC_ERR_READ, line, cmd.usAddress, 0, cmd.usExpected, 0);
          return RC_DEVICE;
        }
        // Only the value read is masked: with mask 0x00FF and expected 0x0034, a reading of 0x1234
        // passes. An expected bit outside the mask makes the line fail for any reading. The result
        // keeps the unmasked value.
        if ((value & cmd.usMask) != cmd.usExpected) {
          *result = Result(DDC_ERR_COMPARE, line, cmd.usAddress, cmd.usMask, cmd.usExpected, value);
          g_sDDC.usLastError = DDC_ERR_COMPARE;
          return RC_OUT_OF_LIMITS;
        }
        break;
      }
      case eDdcScriptCommand::ClearCnt:
      case eDdcScriptCommand::ReadCnt:
        break;
      case eDdcScriptCommand::Unknown:
        // Blank lines end up here too. The line still counts as passed, so a script can succeed
        // while usLastError holds 7.
        g_sDDC.usLastError = DDC_ERR_UNKNOWN_COMMAND;
        break;
    }
    ++line;
    return RC_OK;
  });
  file.reset();
  if (rc != RC_OK) return rc;

  if (plat::WStringView(name) == u"RCK100R0") {
    plat::Sleep(50);
    // These reads name their page, unlike those of the script, and the whole 16-bit value has to
    // match. No script line is at fault in a failure here, so the result's line is 0.
    for (const ClockCheck& c : kClockChecks) {
      uint16_t value = 0;
      if (DDC_ReadRegister(c.usPage, kClockCheckRegister, &value) != RC_OK) {
        *result = Result(DDC_ERR_READ, 0, 0, 0, c.usExpected, 0);
        return RC_DEVICE;
      }
      if (value != c.usExpected) {
        *result = Result(DDC_ERR_CLOCK_CHECK, 0, 0, 0, c.usExpected, value);
        g_sDDC.usLastError = DDC_ERR_CLOCK_CHECK;
        return RC_CHECKSUM;
      }
    }
  }
  *result = Result(DDC_ERR_NONE, static_cast<uint16_t>(line - 1), 0, 0, 0, 0);
  return RC_OK;
}

eReturnCode DDC_Test(const char16_t* directory) {
  for (const char16_t* name : g_apwstrDDC_TEST_SCRIPTS) {
    // Lives for one script only: the caller gets just the return code, and the log the script name
    // and error code.
    sDDC_TEST_RESULT result{};
    const eReturnCode rc = DDC_RunScript(name, directory, &result);
    if (rc != RC_OK || result.usErrorCode != 0) {
      if (pGlobalTraceLog != nullptr) {
        pGlobalTraceLog->WriteLine(u"DDC_Test[%s] error. Retcode=%d ErrorCode=%d", name,
                                   static_cast<int32_t>(rc), result.usErrorCode);
      }
      return rc;
    }
  }
  return RC_OK;
}
