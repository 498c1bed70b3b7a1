// Commands to the modules. Each passes one command to the module threads
// and is written to the command journal (modules/command_journal.h).
// RTDBSend_QuitCmd makes the module threads end; the last one to end sets
// the presentation status's checker-stop flag.
#pragma once

void RTDBSend_StartBlock_Cmd();
void RTDBSend_EndBlock_Cmd();
void RTDBSend_NewAutoAntenna_Cmd();
void RTDBSend_NoAutoAntenna_Cmd();
void RTDBSend_NewAutoCable_Cmd();
void RTDBSend_NoAutoCable_Cmd();
void RTDBSend_NewDirAntenna_Cmd();
void RTDBSend_NewAutoExtDevice_Cmd();
void RTDBSend_NoAutoExtDevice_Cmd();
void RTDBSend_NewAutoActiveAntennaHandle_Cmd();
void RTDBSend_NoAutoActiveAntennaHandle_Cmd();
void RTDBSend_MeasRoutineExit_Cmd();
void RTDBSend_CSStop_Cmd();
void RTDBSend_TCSStop_Cmd();
void RTDBSend_QuitCmd();
