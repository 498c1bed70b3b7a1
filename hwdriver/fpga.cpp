/*
 * Drives the FPGA through one device channel, held in g_hFPGA and shared by all functions here.
 * Register accesses, the bitstream download and the program query each fill a control block and
 * pass through Request, which fails while no channel is open, so FPGA_OpenChannel has to come
 * first. A download reads the whole file into memory, has its header parsed and hands the driver a
 * pointer into that buffer. FPGA_SetParaDefault then pulses the defaults register, and
 * FPGA_CheckDefaultValues reads the registers back against the table below.
 */
#include "hwdriver/fpga.h"

#include <memory>
#include <new>
#include <vector>

#include "diagnostics/log.h"
#include "hwdriver/fpga_bitstream.h"
#include "platform/devio/devio.h"
#include "platform/devio/fpga_requests.h"
#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"

// Each row gives name, register, mask and expected value. The expected value is compared after
// masking, so it must lie within the mask: for "shift" a reading of 0x23 masked with 0x1F gives 3
// and passes.
const sFPGA_DEFAULT_ENTRY g_asFPGA_DEFAULTS[kFPGA_DEFAULT_ENTRIES] = {
    {u"b0", 0, 0x000FFFFF, 0x000FFFFF},
    {u"a1", 2, 0x000FFFFF, 0},
    {u"Nb", 4, 0x3FFFFFFF, 8},
    {u"shift", 6, 0x1F, 3},
    {u"THR", 8, 0xFFFFFFFF, 1024},
    {u"POS_EDGE", 10, 1, 1},
    {u"ms", 12, 3, 0},
    {u"TR_On", 16, 1, 1},
    {u"TR_Recording", 18, 1, 1},
    {u"TR_Auto_Stop_Trigger", 24, 3, 0},
    {u"TR_Auto_Stop_Counter", 26, 0x7FFFFFFF, 65536},
    {u"DB_On", 28, 1, 0},
    {u"DB_Nw", 34, 0x3FF, 4},
    {u"FPGA_DEFAULTS", 62, 1, 0},
};

bool g_bFPGA_ACCESS_ERROR = false;

namespace {

std::unique_ptr<plat::devio::Device> g_hFPGA;  // null: the invalid handle

template <class... A>
void Trace(plat::WStringView format, const A&... args) {
  if (pGlobalTraceLog != nullptr) pGlobalTraceLog->WriteLine(format, args...);
}

// Callers pass a zeroed reply block. A missing channel and a failed request both return false,
// which the register functions turn into RC_DEVICE.
bool Request(uint32_t code, const sFPGA_CONTROL_BLOCK& in, sFPGA_REPLY_BLOCK* out) {
  if (!g_hFPGA) return false;
  uint32_t returned = 0;
  return g_hFPGA->IoControl(code, &in, sizeof in, out, sizeof *out, &returned);
}

// A failed read counts as 0, which equals the default of rows such as "a1" and "ms". For those
// rows only g_bFPGA_ACCESS_ERROR shows that nothing was read.
uint32_t ReadOrZero(uint16_t reg) {
  uint32_t value = 0;
  if (FPGA_ReadRegister(reg, &value) != RC_OK) {
    g_bFPGA_ACCESS_ERROR = true;
    value = 0;
  }
  return value;
}

// The timeout while clearing and the one at startup get different codes, RC_TIMEOUT and
// RC_FPGA_START, so the caller can tell the phases apart. Statuses without a case of their own
// become RC_DEVICE.
eReturnCode MapDownloadStatus(uint16_t status, const char16_t* path) {
  switch (status) {
    case FPGA_DL_OK:
      return RC_OK;
    case FPGA_DL_CLEAR_TIMEOUT:
      Trace(u"FPGA clear mem error (timeout) %s", path);
      return RC_TIMEOUT;
    case FPGA_DL_CHECKSUM:
      Trace(u"FPGA checksum error %s", path);
      return RC_CHECKSUM;
    case FPGA_DL_STARTUP_TIMEOUT:
      Trace(u"FPGA startup error (timeout) %s", path);
      return RC_FPGA_START;
    default:
      Trace(u"FPGA programming failed %s", path);
      return RC_DEVICE;
  }
}

// Records that the header of a loadable file was found. The file stays empty:
// only its existence and time stamp tell that a bitstream was accepted.
void TouchCodeInfoFile() {
  CLog info(u"\\FPGAcodeInfo.txt", nullptr, LOG_FLAG_RECREATE | LOG_FLAG_STAMP);
}

}  // namespace

// On a repeated call the new channel is opened before the old one is released. If that open fails,
// the old channel is gone as well.
eReturnCode FPGA_OpenChannel() {
  g_hFPGA = plat::devio::Device::Open(u"FPG1:");
  return g_hFPGA ? RC_OK : RC_DEVICE;
}

void FPGA_CloseChannel() {
  g_hFPGA.reset();
}

bool FPGA_HasChannel() {
  return g_hFPGA != nullptr;
}

eReturnCode FPGA_WriteRegister(uint16_t reg, uint32_t value) {
  sFPGA_CONTROL_BLOCK in{};
  in.usRegister = reg;
  in.ulValue = value;
  sFPGA_REPLY_BLOCK out{};
  return Request(kIOCTL_FPGA_WRITE_REGISTER, in, &out) ? RC_OK : RC_DEVICE;
}

eReturnCode FPGA_ReadRegister(uint16_t reg, uint32_t* value) {
  sFPGA_CONTROL_BLOCK in{};
  in.usRegister = reg;
  sFPGA_REPLY_BLOCK out{};
  // On failure *value stays untouched, which is why ReadOrZero sets its own 0.
  if (!Request(kIOCTL_FPGA_READ_REGISTER, in, &out)) return RC_DEVICE;
  *value = out.ulValue;
  return RC_OK;
}

eReturnCode FPGA_Download(const char16_t* path) {
  auto file =
      plat::fs::File::Open(path, plat::fs::kRead, plat::fs::Disposition::OpenExisting, plat::fs::kShareNone);
  if (!file) {
    Trace(u"File open error %s", path);
    return RC_DEVICE;
  }
  const uint64_t size = file->Size();
  if (size > UINT32_MAX) {  // the request carries a 32-bit length
    Trace(u"FPGA Read file size error %s", path);
    return RC_DEVICE;
  }
  // Must outlive the download request, since the control block points into this buffer and does
  // not copy it.
  std::vector<uint8_t> buffer;
  try {
    buffer.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    Trace(u"FPGA Memory allocation error %s", path);
    return RC_NO_MEMORY;
  }
  uint32_t read = 0;
  // A short read counts as a failure, so a partly filled buffer is never parsed.
  if (!file->Read(buffer.data(), static_cast<uint32_t>(size), &read) || read != size) {
    Trace(u"FPGA Read file error %s", path);
    return RC_DEVICE;
  }
  file.reset();

  // A file whose header does not parse is never handed to the driver: there
  // is no bitstream start and length to give it.
  sFPGA_BITSTREAM_INFO info;
  const eReturnCode parsed = FPGA_ParseBitstreamHeader(buffer.data(), buffer.size(), &info);
  if (parsed != RC_OK) {
    Trace(u"FPGA bit file header error %d %s", static_cast<int32_t>(parsed), path);
    return parsed;
  }
  TouchCodeInfoFile();
  // Tested only after the parse, so a bad file is reported even without a channel. RC_GENERAL
  // keeps this case apart from the RC_DEVICE of a failed download.
  if (!g_hFPGA) return RC_GENERAL;

  sFPGA_CONTROL_BLOCK in{};
  in.pbBitstream = buffer.data() + info.nBitstreamOffset;
  // The length is what the file really holds, up to the declared one: with 'e' at 100, a file of
  // 1105 bytes and 2000 declared, the offset is 105 and 1000 bytes are passed.
  in.ulBitstreamLength = info.ulAvailableLength;
  sFPGA_REPLY_BLOCK out{};
  // Preset so that a request that fails still has a status to map.
  uint16_t status = FPGA_DL_CALL_FAILED;
  if (Request(kIOCTL_FPGA_DOWNLOAD, in, &out)) status = out.usDownloadStatus;
  return MapDownloadStatus(status, path);
}

eReturnCode FPGA_SetParaDefault(bool setRecorder) {
  if (g_hFPGA) {
    FPGA_WriteRegister(kFPGA_REG_DEFAULTS, 1);
    FPGA_WriteRegister(kFPGA_REG_DEFAULTS, 0);
  }
  // Has to follow the pulse, which would load the defaults over these values. They are the
  // opposite of the table's TR_On 1 and DB_On 0, so FPGA_CheckDefaultValues reports both registers
  // while they hold.
  if (setRecorder) {
    FPGA_WriteRegister(kFPGA_REG_TR_ON, 0);
    FPGA_WriteRegister(kFPGA_REG_DB_ON, 1);
  }
  return RC_OK;
}

eReturnCode FPGA_CheckDefaultValues() {
  eReturnCode result = RC_OK;
  // The loop goes on after a mismatch, so the trace lists each deviating register.
  for (const sFPGA_DEFAULT_ENTRY& e : g_asFPGA_DEFAULTS) {
    const uint32_t masked = ReadOrZero(e.usRegister) & e.ulMask;
    if (masked != e.ulDefault) {
      Trace(u"Reg[0x%X] %s = 0x%X default = 0x%X", e.usRegister, e.wstrName, masked, e.ulDefault);
      result = RC_GENERAL;
    }
  }
  // The recorder address moves while the FPGA runs, so two equal readings 10 ms apart mean it
  // stands still. Two failed reads give 0 == 0 and end the same way.
  const uint32_t first = ReadOrZero(kFPGA_REG_TR_ADDRESS);
  plat::Sleep(10);
  const uint32_t second = ReadOrZero(kFPGA_REG_TR_ADDRESS);
  if (first == second) {
    Trace(u"FPGA not running (same Tr Address after a while)%d == %d", first, second);
    return RC_GENERAL;
  }
  return result;
}

eReturnCode FPGA_IsProgDownloadOK(bool* ok) {
  sFPGA_CONTROL_BLOCK in{};
  sFPGA_REPLY_BLOCK out{};
  if (!Request(kIOCTL_FPGA_QUERY_PROGRAM, in, &out)) return RC_DEVICE;
  *ok = out.ulValue == 1;
  return RC_OK;
}
