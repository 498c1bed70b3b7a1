// Assembly of the virtual instrument and its channel table.
#include "sim/instrument.h"

#include <algorithm>

#include "platform/devio/devio.h"
#include "platform/kernel/error.h"
#include "sim/board.h"
#include "sim/channels.h"
#include "sim/instrument_keyboard.h"
#include "sim/module_channels.h"
#include "sim/module_settings.h"
#include "sim/rf/install_rf.h"
#include "sim/timebase.h"

namespace sim {
namespace {

// Builds an instrument from its device root, then serves channel opens, key events and timed
// scenario changes. Create opens the shared state, loads the scenario and calls Assemble, which
// uses both to fill the buses, the models and the channel table. Open looks a name up in that
// table, applies changes that are due and runs the factory found. The mutex guards only the table,
// the key hook and the power key's state, and is released before factories, hooks or the hardware
// state are used. Names are upper-cased on storing and on lookup, so their ASCII case does not
// matter.
std::u16string Upper(plat::WStringView s) {
  std::u16string out(s);
  for (char16_t& c : out) c = plat::ToUpperAscii(c);
  return out;
}

}  // namespace

namespace {

const BoardDevice& EepromRow(EepromId id) {
  for (const BoardDevice& d : Board())
    if (d.model == BoardModel::Eeprom && d.eeprom == static_cast<int>(id)) return d;
  // Static, so the returned reference stays valid; an id without a row yields this placeholder and
  // callers need no null check.
  static const BoardDevice none{BoardPart::Instrument, 0, 0, BoardModel::Eeprom, "eeprom_unknown", -1, -1};
  return none;
}

}  // namespace

const char* EepromImageName(EepromId id) {
  return EepromRow(id).stateFile;
}

EepromPlace EepromLocation(EepromId id) {
  const BoardDevice& d = EepromRow(id);
  return {d.bus, d.address, d.accessory};
}

// Only a null result means failure. A scenario that does not load also sets *error, yet an
// instrument is returned, so callers must test the pointer and not the text.
std::shared_ptr<Instrument> Instrument::Create(const std::filesystem::path& deviceRoot, std::string* error) {
  std::shared_ptr<HardwareState> state = HardwareState::Open(deviceRoot, error);
  if (!state) return nullptr;
  std::shared_ptr<Instrument> inst(new Instrument());
  inst->state_ = state;
  const std::filesystem::path scenarioFile = state->Directory() / "scenario.ini";
  std::error_code ec;
  if (std::filesystem::exists(scenarioFile, ec)) {
    std::string why;
    // A broken scenario must not keep the instrument from starting: the
    // power switch checked it before copying it here; report and go on.
    if (!LoadScenario(scenarioFile, &inst->scenario_, &why)) {
      if (error) *error = why;
      // Starts again from defaults, so nothing from a partly read file stays in force.
      inst->scenario_ = Scenario{};
    }
  }
  // Needs state_ and scenario_ in place: the models take the state, and the scenario decides
  // write-cycle time, bus faults and whether DSK1: exists.
  inst->Assemble();
  return inst;
}

void Instrument::LeaveBusTimeUncounted() {
  for (auto& bus : buses_) bus->CountTimeIn(nullptr);
}

void Instrument::Assemble() {
  for (int i = 0; i < 3; ++i) {
    buses_[i] = std::make_unique<I2cBus>(i + 1);
    buses_[i]->CountTimeIn(state_);
  }
  gpio_ = std::make_unique<GpioModel>(state_);
  adc_ = std::make_unique<PowerAdcModel>(state_);

  // The callbacks below capture this copy and not the instrument, so a model that outlives the
  // instrument can still read the state.
  std::shared_ptr<HardwareState> st = state_;
  for (const BoardDevice& d : Board()) {
    if (d.part != BoardPart::Instrument) continue;
    switch (d.model) {
      case BoardModel::Eeprom: {
        auto e = std::make_shared<EepromModel>(state_, d.stateFile);
        e->SetWriteCycleMicros(scenario_.eepromWriteCycleUs);
        // An index of 0 or more ties the EEPROM to an accessory. The plug flag is read at each
        // call, so plugging or unplugging takes effect without rebuilding the model.
        if (d.accessory >= 0) {
          const int a = d.accessory;
          e->SetPresence([st, a] {
            HardwareState::Lock l(*st);
            return st->Data().accessoryPlugged[a] != 0;
          });
        }
        Bus(d.bus).Attach(d.address, e);
        eeproms_[d.eeprom] = e;
        break;
      }
      case BoardModel::TempSensor:
        mainboardTemp_ = std::make_shared<Ds1631Model>(state_, d.stateFile, [st] {
          HardwareState::Lock l(*st);
          return st->Data().mainboardTempC;
        });
        Bus(d.bus).Attach(d.address, mainboardTemp_);
        break;
      case BoardModel::Compass:
        Bus(d.bus).Attach(d.address, std::make_shared<CompassModel>(state_));
        break;
      case BoardModel::UartBridge:
        bridge_ = std::make_shared<UartBridgeModel>(state_, d.stateFile);
        Bus(d.bus).Attach(d.address, bridge_);
        break;
      case BoardModel::RegisterDevice:
        Bus(d.bus).Attach(d.address, std::make_shared<RegisterDeviceModel>(state_, d.stateFile));
        break;
      default:
        break;  // the rows of the other parts are theirs
    }
  }

  // The range check matters because Bus() turns a wrong number into bus 1, which would put the
  // fault on the wrong bus. With the default skip and count, the fault acts from the first packet
  // until it is cleared.
  for (const I2cFaultSpec& f : scenario_.i2cFaults)
    if (f.bus >= 1 && f.bus <= 3)
      Bus(f.bus).InjectFault(f.address, f.busError ? I2cFault::BusError : I2cFault::NoAck);
  eventsPending_ = !scenario_.changes.empty();

  // The shared pointer is made when a channel is opened. Storing one in the table would form a
  // cycle, and the instrument would never be destroyed.
  auto self = [this] { return shared_from_this(); };
  for (int b = 1; b <= 3; ++b) {
    std::u16string name = u"I2C";
    name += static_cast<char16_t>(u'0' + b);
    name += u':';
    AddChannel(name, [self, b] { return MakeI2cChannel(self(), b); });
  }
  AddChannel(u"SPI1:", [self] { return MakeSpiChannel(self()); });
  AddChannel(u"GIO1:", [self] { return MakeGpioChannel(self()); });
  AddChannel(u"PMI1:", [self] { return MakePmiChannel(self()); });
  AddChannel(u"ROT1:", [self] { return MakeRotaryChannel(self()); });
  AddChannel(u"PWM1:", [self] { return MakePwmChannel(self()); });
  if (!scenario_.Flag("Flash", "Missing"))
    AddChannel(u"DSK1:", [self] { return MakeStorageChannel(self()); });
  // One bit per pin in its bank's mask: pin 5 sets 0x20. Names that FindPin does not know are
  // skipped.
  for (const std::string& name : scenario_.failingPinWrites)
    if (const PinWiring* p = FindPin(name)) failingPinWrites_[p->bank] |= 1u << p->pin;
  InstallRfHardware(*this);
  InstallModuleHardware(*this);
}

// A number outside 1 to 3 gets bus 1, so the index stays inside buses_. The buses exist only once
// Assemble has made them.
I2cBus& Instrument::Bus(int number) {
  if (number < 1 || number > 3) number = 1;
  return *buses_[number - 1];
}

void Instrument::AddChannel(const std::u16string& name, ChannelFactory factory) {
  std::lock_guard lock(mutex_);
  channels_[Upper(name)] = std::move(factory);
}

void Instrument::RemoveChannel(const std::u16string& name) {
  std::lock_guard lock(mutex_);
  channels_.erase(Upper(name));
}

// The factory is copied under the lock and run after it, so a factory may itself add or remove
// channels without deadlock. An unknown name sets kFileNotFound and returns null.
std::unique_ptr<plat::devio::Channel> Instrument::Open(plat::WStringView name) {
  ChannelFactory factory;
  {
    std::lock_guard lock(mutex_);
    auto it = channels_.find(Upper(name));
    if (it != channels_.end()) factory = it->second;
  }
  if (!factory) {
    plat::SetLastError(plat::err::kFileNotFound);
    return nullptr;
  }
  // Done before the factory runs, so the new channel starts from inputs that are up to date.
  ApplyDueEvents();
  return factory();
}

void Instrument::SetKeyHook(std::function<void(uint8_t, uint32_t)> hook) {
  std::lock_guard lock(mutex_);
  keyHook_ = std::move(hook);
}

void Instrument::KeyEvent(uint8_t virtualKey, uint32_t flags) {
  std::function<void(uint8_t, uint32_t)> hook;
  bool powerOff = false;
  {
    std::lock_guard lock(mutex_);
    if (virtualKey == plat::devio::kVirtualKeyPowerOff) {
      // The power key acts on its release, after its press.
      if (!(flags & plat::devio::kKeyEventKeyUp)) {
        powerKeyDown_ = true;
      } else if (powerKeyDown_) {
        powerKeyDown_ = false;
        powerOff = true;
      }
    }
    hook = keyHook_;
  }
  if (powerOff) state_->PowerOff();
  // A hook gets every key, the power key included. Without one the power key ends here and other
  // keys go to a window, found through the device root, the parent of the state's directory.
  if (hook)
    hook(virtualKey, flags);
  else if (virtualKey != plat::devio::kVirtualKeyPowerOff)
    DeliverInjectedKey(state_->Directory().parent_path(), virtualKey, flags);
}

void Instrument::ApplyDueEvents() {
  // The atomic flag spares the hardware lock on each open and read once no change is left.
  if (!eventsPending_.load()) return;
  bool controlChanged = false;
  {
    HardwareState::Lock l(*state_);
    // Comparing the count before and after shows whether a change touched the control input; the
    // modules are told only after the lock is released.
    const uint32_t changes = state_->Data().modules.control.changeCount;
    ApplyDueEventsLocked();
    controlChanged = state_->Data().modules.control.changeCount != changes;
  }
  if (controlChanged) TellModulesTheControlChanged();
}

uint64_t Instrument::NextTimedChangeInMs() {
  if (!eventsPending_.load()) return UINT64_MAX;
  HardwareState::Lock l(*state_);
  const HwStateData& d = state_->Data();
  // On the same base as ApplyDueEvents, so that a change said to be due is.
  const uint64_t now = NowMicros();
  // Clamped to 0 if the clock reads earlier than power-on. With power-on at 2 s and now at 5.5 s
  // this is 3500, so a change set for 5000 ms is reported as 1500 ms away.
  const uint64_t sinceOnMs = now > d.powerOnMicros ? (now - d.powerOnMicros) / 1000 : 0;
  uint64_t next = UINT64_MAX;
  // The applied marks are 64-bit words, so change 70 is bit 6 of word 1. ApplyDueEventsLocked uses
  // the same limit of 256, and the two must agree.
  const size_t n = std::min<size_t>(scenario_.changes.size(), 256);
  for (size_t i = 0; i < n; ++i)
    if ((d.scenarioApplied[i / 64] & (1ull << (i % 64))) == 0)
      next = std::min(next, scenario_.changes[i].atMs);
  if (next == UINT64_MAX) return next;
  return next > sinceOnMs ? next - sinceOnMs : 0;
}

// The caller holds the HardwareState lock. The marks live in the shared state, so two instruments
// of one root apply each change once between them. Changes that fall due together are applied in
// scenario order.
void Instrument::ApplyDueEventsLocked() {
  HwStateData& d = state_->Data();
  const uint64_t now = NowMicros();
  const uint64_t sinceOnMs = now > d.powerOnMicros ? (now - d.powerOnMicros) / 1000 : 0;
  bool pending = false;
  const size_t n = std::min<size_t>(scenario_.changes.size(), 256);
  for (size_t i = 0; i < n; ++i) {
    const uint64_t bit = 1ull << (i % 64);
    if (d.scenarioApplied[i / 64] & bit) continue;
    if (scenario_.changes[i].atMs > sinceOnMs) {
      pending = true;
      continue;
    }
    std::string ignored;  // checked when the scenario was loaded
    ApplySetting(d, scenario_.changes[i].setting, now, &ignored);
    // Marked whatever ApplySetting returned, so a change is tried only once.
    d.scenarioApplied[i / 64] |= bit;
  }
  eventsPending_ = pending;
}

}  // namespace sim
