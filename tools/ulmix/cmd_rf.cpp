// `ulmix rf plan`: the RF board driver's tuning against an in-process
// simulated RF board of a given revision.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "hwdriver/i2c.h"
#include "hwdriver/rf_board.h"
#include "hwdriver/rf_tuning.h"
#include "hwdriver/spi.h"
#include "platform/devio/devio.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/device_root.h"
#include "sim/instrument.h"
#include "sim/rf/install_rf.h"
#include "tools/ulmix/code_words.h"
#include "tools/ulmix/command.h"
#include "tools/ulmix/number_option.h"

namespace {

// Plays one RF tuning end to end on a simulated board and prints what came out of it. The handler
// checks the whole command line, writes the revision into a throw-away device root, installs the
// simulated instrument as the device backend under a virtual clock, and then makes the driver
// calls in order: buses, board, band, frequency. The divider values are planned again from the
// band the driver holds, while the SPI words come from the board's journal. Device root and
// backend are set for the process, so both ways out after the driver calls close the buses before
// they take the backend away.
constexpr const char* kHelp =
    "usage: ulmix rf plan --revision N --band B --freq HZ\n"
    "\n"
    "Runs RF_Init, RF_BandSet(B) and RF_FrequencySet(HZ) against a simulated RF\n"
    "board of revision N (0-15), band B (0-255) and HZ within the instrument's\n"
    "range (9e3 to 6e9) in a temporary device root and prints:\n"
    "  result=     the first non-zero code of the three calls, else 0\n"
    "  N= A= B=    the integer-N division (revision 0 and 1)\n"
    "  Nint= Frac= near_integer=   the fractional-N division (revision 2 and later)\n"
    "  lo= tuned=  the LO and the tuned frequency in Hz\n"
    "  spi pll=P word=0xXXXXXX     each SPI word the tuning sent, in order\n"
    "Exit status: 0 when result=0, 1 otherwise, 2 bad usage.\n";

// The instrument's frequency range.
constexpr double kMinFrequencyHz = 9e3;
constexpr double kMaxFrequencyHz = 6e9;

// A throw-away device root for the simulated board.
struct TempRoot {
  std::filesystem::path path;
  TempRoot() {
    // The random number in the name keeps runs side by side apart, since each one deletes its
    // whole folder at the end.
    path =
        std::filesystem::temp_directory_path() / ("ulmix-rf-plan-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path / "fs");
    std::filesystem::create_directories(path / "hw");
  }
  ~TempRoot() {
    // The overload with an error code does not report a failed removal by exception; one that
    // escaped a destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

int Run(ulmix::Args& args) {
  const auto rev = args.TakeOption("revision"), band = args.TakeOption("band"),
             freq = args.TakeOption("freq");
  const auto& rest = args.Rest();
  // The three options have no defaults: a missing one is refused like a wrong subcommand, which
  // also makes the dereferences below valid.
  if (rest.size() != 1 || rest[0] != "plan" || !rev || !band || !freq)
    return ulmix::UsageError("rf", "expected: plan --revision N --band B --freq HZ");
  const std::optional<int64_t> r = ulmix::ParseWhole(*rev, 0, 15);
  if (!r) return ulmix::UsageError("rf", ulmix::BadNumber("--revision", *rev, "a whole number 0 to 15"));
  const std::optional<int64_t> b = ulmix::ParseWhole(*band, 0, 255);
  if (!b) return ulmix::UsageError("rf", ulmix::BadNumber("--band", *band, "a whole number 0 to 255"));
  const std::optional<double> f = ulmix::ParseDecimal(*freq, kMinFrequencyHz, kMaxFrequencyHz);
  if (!f)
    return ulmix::UsageError("rf",
                             ulmix::BadNumber("--freq", *freq, "9e3 to 6e9 Hz, the instrument's range"));
  const int revision = static_cast<int>(*r);

  // Declared before the clock, the instrument and the hardware handle, so it is destroyed after
  // them and the folder goes last, on an early return too.
  TempRoot root;
  // The temporary stream is closed at the end of this statement, so the scenario is on disk before
  // the instrument is created from the root.
  std::ofstream(root.path / "hw" / "scenario.ini") << "[RF]\nRevision = " << revision << "\n";
  plat::SetDeviceRoot(root.path);
  plat::VirtualClock clock;  // the relay pulse and PLL waits need no real time
  plat::ScopedClock scoped(clock);
  std::string error;
  auto instrument = sim::Instrument::Create(root.path, &error);
  if (!instrument) {
    std::fprintf(stderr, "ulmix rf: %s\n", error.c_str());
    return ulmix::kExitFailure;
  }
  // The backend has to be in place before the first bus call below, and the device root and clock
  // before the instrument is created.
  plat::devio::SetBackend(instrument);
  auto hw = sim::rf::InstalledRfHardware(*instrument);

  // The first code other than RC_OK stays in rc and skips the calls after it, so a failed bus
  // set-up is printed as the result too.
  eReturnCode rc = I2C_Init(3);
  if (rc == RC_OK) rc = I2C_SetFrequency(3, 300000);
  if (rc == RC_OK) rc = SPI_Open();
  if (rc == RC_OK) rc = RF_Init();
  if (rc == RC_OK) rc = RF_BandSet(static_cast<uint8_t>(*b));
  // Drops the words that the initialization and the band change sent; the journal printed at the
  // end then holds the tuning's words alone.
  if (hw) hw->board->ClearJournal();
  if (rc == RC_OK) rc = RF_FrequencySet(*f);

  std::printf("result=%d\n", static_cast<int>(rc));
  if (rc != RC_OK) {
    // The board was not tuned: a plan computed anyway would describe
    // registers that were never written.
    std::fprintf(stderr, "ulmix rf: the tuning failed: %s\n", ulmix::ReturnCodeWords(rc).c_str());
    SPI_Close();
    I2C_DeInit(3);
    plat::devio::SetBackend(nullptr);
    return ulmix::kExitFailure;
  }
  // Takes the band from the driver's state, not from the option, so the plan below describes what
  // the driver was tuned with.
  const double lo = RF_LoForBand(g_sRF.ucBand, *f);
  if (revision <= 1) {
    sRF_INTEGER_N_PLAN p;
    if (RF_PlanIntegerN(lo, 0x006261, &p) == RC_OK) std::printf("N=%u\nA=%u\nB=%u\n", p.usN, p.usA, p.usB);
  } else {
    sRF_FRACTIONAL_N_PLAN p;
    if (RF_PlanFractionalN(lo, &p) == RC_OK) {
      std::printf("Nint=%u\nFrac=%u\nnear_integer=%d\n", p.ulNint, p.ulFrac, p.bNearInteger ? 1 : 0);
    }
  }
  double tuned = 0;
  RF_FrequencyGet(&tuned);
  std::printf("lo=%.0f\ntuned=%.0f\n", g_sRF.dLo, tuned);
  if (hw) {
    for (const auto& w : hw->board->Journal()) {
      // A 32-bit word is padded to 8 hex digits and other widths to 6: the value 0x1F prints as
      // 0x0000001F or as 0x00001F.
      std::printf("spi pll=%d word=0x%0*X\n", w.pll, w.bits == 32 ? 8 : 6, w.word);
    }
  }
  SPI_Close();
  I2C_DeInit(3);
  plat::devio::SetBackend(nullptr);
  return rc == RC_OK ? ulmix::kExitOk : ulmix::kExitFailure;
}

ulmix::Registration reg{"rf",
                        "plan RF board tunings on a simulated board",
                        kHelp,
                        Run,
                        {ulmix::Value("revision"), ulmix::Value("band"), ulmix::Value("freq")},
                        {{"plan"}}};

}  // namespace
