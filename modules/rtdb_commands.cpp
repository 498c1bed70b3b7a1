// The command functions: each is journalled and carried out by the modules.
#include "modules/rtdb_commands.h"

#include "modules/accessory_view.h"
#include "modules/command_journal.h"
#include "modules/module_lifecycle.h"
#include "modules/rtdb.h"

using modules::Accessory;
using modules::Journal;
using modules::SetAccessoryAttached;

// As in the other commands here, the journal entry comes first, so it precedes whatever the
// command sets off. RTDBSend_EndBlock_Cmd takes the block note back.
void RTDBSend_StartBlock_Cmd() {
  Journal("RTDBSend_StartBlock_Cmd");
  modules::NoteBlock(true);
}
void RTDBSend_EndBlock_Cmd() {
  Journal("RTDBSend_EndBlock_Cmd");
  modules::NoteBlock(false);
}
void RTDBSend_NewAutoAntenna_Cmd() {
  Journal("RTDBSend_NewAutoAntenna_Cmd");
  SetAccessoryAttached(Accessory::Antenna, true);
}
// Also what the firmware sends when the directional antenna handle goes.
void RTDBSend_NoAutoAntenna_Cmd() {
  Journal("RTDBSend_NoAutoAntenna_Cmd");
  // One command clears both antenna kinds, because the directional antenna has no removal command
  // of its own here.
  SetAccessoryAttached(Accessory::Antenna, false);
  SetAccessoryAttached(Accessory::DirAntenna, false);
}
void RTDBSend_NewAutoCable_Cmd() {
  Journal("RTDBSend_NewAutoCable_Cmd");
  SetAccessoryAttached(Accessory::Cable, true);
}
void RTDBSend_NoAutoCable_Cmd() {
  Journal("RTDBSend_NoAutoCable_Cmd");
  SetAccessoryAttached(Accessory::Cable, false);
}
// Sets the directional antenna alone; the state of the automatic antenna is not changed by this
// call.
void RTDBSend_NewDirAntenna_Cmd() {
  Journal("RTDBSend_NewDirAntenna_Cmd");
  SetAccessoryAttached(Accessory::DirAntenna, true);
}
void RTDBSend_NewAutoExtDevice_Cmd() {
  Journal("RTDBSend_NewAutoExtDevice_Cmd");
  SetAccessoryAttached(Accessory::ExtDevice, true);
}
void RTDBSend_NoAutoExtDevice_Cmd() {
  Journal("RTDBSend_NoAutoExtDevice_Cmd");
  SetAccessoryAttached(Accessory::ExtDevice, false);
}
void RTDBSend_NewAutoActiveAntennaHandle_Cmd() {
  Journal("RTDBSend_NewAutoActiveAntennaHandle_Cmd");
  SetAccessoryAttached(Accessory::ActiveAntennaHandle, true);
}
void RTDBSend_NoAutoActiveAntennaHandle_Cmd() {
  Journal("RTDBSend_NoAutoActiveAntennaHandle_Cmd");
  SetAccessoryAttached(Accessory::ActiveAntennaHandle, false);
}
// The recordings end at once: the flags the supervision reads go down.
void RTDBSend_MeasRoutineExit_Cmd() {
  Journal("RTDBSend_MeasRoutineExit_Cmd");
  // The flag is atomic, so no record lock is taken. This lowers the flag and does not wait for the
  // routine to finish.
  RTDB_GetPresentationStatusPtr()->bMeasRoutineRunning = false;
}
// Lowers its own flag alone; the measurement routine and TCS flags stay as they are.
void RTDBSend_CSStop_Cmd() {
  Journal("RTDBSend_CSStop_Cmd");
  RTDB_GetPresentationStatusPtr()->bCSRunning = false;
}
void RTDBSend_TCSStop_Cmd() {
  Journal("RTDBSend_TCSStop_Cmd");
  RTDB_GetPresentationStatusPtr()->bTCSRunning = false;
}
void RTDBSend_QuitCmd() {
  Journal("RTDBSend_QuitCmd");
  // PowerOff makes the last module thread to end post the shutdown message to the shell. The call
  // returns without waiting for the threads. If an end was already requested, that one's kind
  // stands and this call leaves just its journal entry.
  modules::RequestEnd(modules::EndKind::PowerOff, "RTDBSend_QuitCmd");
}
