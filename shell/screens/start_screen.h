// CStartScreen: the first screen (80001). It drives the windowed boot from
// the interface side: starts the self test, follows its progress, shows the
// results with the device information, decides whether the firmware may be
// started and lets the user pause, open the maintenance screen, restart the
// boot or switch off.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "shell/post.h"
#include "shell/screens/shell_gui.h"

class CLabel;
class CPanel;
class CProgressBar;

// The screen's state in its cyclic update (0-7).
extern std::atomic<int32_t> g_lStartScreenState;

class CStartScreen : public CScreen {
 public:
  static constexpr int32_t kRows = kSELFTEST_SLOTS;

  CStartScreen();
  ~CStartScreen() override;

  void OnCreated() override;
  int32_t GetScreenId() override;
  void Activate() override;
  int32_t OnCyclicUpdate() override;
  void OnKey(int32_t keyIndex) override;

  // Softkey handlers.
  void PowerOff(const sCALLBACK_ARGS& args, uint32_t message);
  void Pause(const sCALLBACK_ARGS& args, uint32_t message);
  void Service(const sCALLBACK_ARGS& args, uint32_t message);
  void Restart(const sCALLBACK_ARGS& args, uint32_t message);

  // The layout's drawing operations (the cyclic update calls them).
  void ShowLiveSteps();
  bool UpdateProgress();
  void ShowResults();
  void SetStatus(const plat::WString& text);
  // Makes the Service softkey work (a failed slot, a stopped start).
  void AllowService();

  tSOFTKEY_DEFS softkeys;
  bool pauseAllowed = true;
  bool serviceAllowed = false;

  // Controls, read by tests; any may be missing when it could not be made.
  CLabel* warningBox = nullptr;
  CLabel* logo = nullptr;
  CLabel* productName = nullptr;
  CPanel* separator = nullptr;
  CLabel* deviceInfoHeader = nullptr;
  CLabel* captions[3] = {};
  CLabel* values[3] = {};  // serial, calibration date, firmware version
  CLabel* selfTestHeader = nullptr;
  CProgressBar* progressBar = nullptr;
  CLabel* statusLine = nullptr;
  CLabel* rowName[kRows] = {};
  CLabel* rowStep[kRows] = {};
  CLabel* rowIcon[kRows] = {};
  CLabel* rowComment[kRows] = {};
  CImage* okIcon = nullptr;
  CImage* errorIcon = nullptr;
  CImage* powerIcon = nullptr;

 private:
  void BuildLayout();
  void ApplySoftkeys();
  void ClearRows();
  CLabel* AddLabel(const plat::WString& text, int32_t x, int32_t y, int32_t w, int32_t h, plat::HFONT f);

  plat::HFONT titleFont = nullptr;
  plat::HFONT headerFont = nullptr;
  plat::HFONT textFont = nullptr;
  std::unique_ptr<CMemberCallback> handlers[4];
  std::vector<CWindow*> controls;  // owned
};

// The start screen's drawing operations on the screen the shell created
// (nothing while there is none).
void STARTSCREEN_ShowLiveSteps();
bool STARTSCREEN_UpdateProgress();
void STARTSCREEN_ShowResults();
void STARTSCREEN_SetStatus(const plat::WString& text);
