// CShutdownScreen (80003): "Shutdown" and the progress of the file-store
// clean-up that the boot thread runs after the firmware has ended.
#pragma once

#include "shell/screens/shell_gui.h"

class CLabel;

class CShutdownScreen : public CScreen {
 public:
  CShutdownScreen();
  ~CShutdownScreen() override;

  void OnCreated() override;
  void OnResized() override;
  int32_t GetScreenId() override;
  void Activate() override;
  int32_t OnCyclicUpdate() override;
  void OnKey(int32_t keyIndex) override;

  tSOFTKEY_DEFS softkeys;
  CLabel* title = nullptr;
  CLabel* progressLine = nullptr;

 private:
  plat::HFONT titleFont = nullptr;
  plat::HFONT lineFont = nullptr;
};

// The progress line's label of a store being tidied (1-3), "" for others.
const char16_t* SHUTDOWN_StoreLabel(int32_t store);
