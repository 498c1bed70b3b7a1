// "FPG1:" and "DDC1:": the I/O-control requests of the system's drivers onto
// the FPGA and DDC models.
#include "sim/rf/rf_channels.h"

#include <cstring>

#include "platform/devio/ddc_requests.h"
#include "platform/devio/fpga_requests.h"
#include "platform/kernel/error.h"

namespace sim::rf {
namespace {

// Returns false so that a handler can set the error and leave in one expression.
bool Fail(uint32_t e) {
  plat::SetLastError(e);
  return false;
}

// Wants both blocks at full size for every request, even those that use only one of them.
class FpgaChannel : public plat::devio::Channel {
 public:
  explicit FpgaChannel(std::shared_ptr<FpgaModel> m) : model_(std::move(m)) {}

  bool IoControl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                 uint32_t* returned) override {
    // Cleared before any check, so a failed request reports zero bytes.
    if (returned) *returned = 0;
    sFPGA_CONTROL_BLOCK block;
    sFPGA_REPLY_BLOCK reply;
    if (!in || inSize < sizeof block || !out || outSize < sizeof reply)
      return Fail(plat::err::kInvalidParameter);
    // Copied into locals because the caller's buffers carry no alignment promise.
    std::memcpy(&block, in, sizeof block);
    // The reply starts from what the caller's buffer holds, so fields that a request does not set
    // go back unchanged.
    std::memcpy(&reply, out, sizeof reply);
    switch (code) {
      case kIOCTL_FPGA_WRITE_REGISTER:
        if (!model_->WriteRegister(block.usRegister, block.ulValue)) return Fail(plat::err::kGenFailure);
        break;
      case kIOCTL_FPGA_READ_REGISTER:
        if (!model_->ReadRegister(block.usRegister, &reply.ulValue)) return Fail(plat::err::kGenFailure);
        break;
      case kIOCTL_FPGA_DOWNLOAD:
        // A rejected bitstream is not a failed request: the call succeeds and the status field
        // tells the outcome.
        reply.usDownloadStatus = model_->Download(block.pbBitstream, block.ulBitstreamLength);
        break;
      case kIOCTL_FPGA_QUERY_PROGRAM:
        reply.ulValue = model_->ProgramLoaded() ? 1 : 0;
        break;
      default:
        return Fail(plat::err::kNotSupported);
    }
    std::memcpy(out, &reply, sizeof reply);
    if (returned) *returned = sizeof reply;
    return true;
  }

 private:
  std::shared_ptr<FpgaModel> model_;
};

// Checks buffers per request instead of up front: init needs none, a write needs only the input, a
// read needs both.
class DdcChannel : public plat::devio::Channel {
 public:
  explicit DdcChannel(std::shared_ptr<DdcModel> m) : model_(std::move(m)) {}

  bool IoControl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                 uint32_t* returned) override {
    if (returned) *returned = 0;
    // Fail runs only when Init returns false, so the last error is left alone on success.
    if (code == kIOCTL_DDC_INIT) return model_->Init() || Fail(plat::err::kGenFailure);
    sDDC_REQUEST request;
    if (!in || inSize < sizeof request) return Fail(plat::err::kInvalidParameter);
    std::memcpy(&request, in, sizeof request);
    // A write returns no data, so the returned count stays 0.
    if (code == kIOCTL_DDC_WRITE_REGISTER) {
      return model_->Write(request.usPage, request.usRegister, request.usValue) ||
             Fail(plat::err::kGenFailure);
    }
    // An unknown code with a short input block has already failed above as an invalid parameter.
    if (code != kIOCTL_DDC_READ_REGISTER) return Fail(plat::err::kNotSupported);
    sDDC_REPLY reply;
    if (!out || outSize < sizeof reply) return Fail(plat::err::kInvalidParameter);
    std::memcpy(&reply, out, sizeof reply);
    if (!model_->Read(request.usPage, request.usRegister, &reply.usValue))
      return Fail(plat::err::kGenFailure);
    std::memcpy(out, &reply, sizeof reply);
    if (returned) *returned = sizeof reply;
    return true;
  }

 private:
  std::shared_ptr<DdcModel> model_;
};

}  // namespace

// Each call makes a new channel on the same model, so handles opened separately share one FPGA
// state.
std::unique_ptr<plat::devio::Channel> MakeFpgaChannel(std::shared_ptr<FpgaModel> model) {
  return std::make_unique<FpgaChannel>(std::move(model));
}

std::unique_ptr<plat::devio::Channel> MakeDdcChannel(std::shared_ptr<DdcModel> model) {
  return std::make_unique<DdcChannel>(std::move(model));
}

}  // namespace sim::rf
