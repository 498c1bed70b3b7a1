// The rotary encoder "ROT1:" and the PWM unit "PWM1:" (opened only).
#pragma once

#include "common/return_code.h"

// Opens "ROT1:", sends the configure request with 180 and closes it again.
// Only a failed open counts (408).
eReturnCode ROT_Configure();
// Opens "PWM1:" and keeps it open (408 when it cannot be opened).
eReturnCode PWM_Open();
void PWM_Close();
