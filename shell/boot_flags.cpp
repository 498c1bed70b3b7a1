// The shared boot flags.
#include "shell/boot.h"

std::atomic<int32_t> g_lBootState{BOOT_RESET};
std::atomic<bool> g_bBootGo{false};
std::atomic<bool> g_bFirmwareStarted{false};
std::atomic<bool> g_bStopRequested{false};
std::atomic<bool> g_bSelfTestAborted{false};
std::unique_ptr<plat::Thread> g_hBootThread;
// Set by an exchange in BOOT_StartThread, so a second call resets the boot state but creates no
// second thread.
std::atomic<bool> g_bBootThreadCreated{false};
std::atomic<int32_t> g_lCleanupStore{0};
std::atomic<int32_t> g_lCleanupCount{0};
