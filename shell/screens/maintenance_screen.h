// CMaintenanceScreen (80002): system information, factory setup and the
// reorganisation of the data-logger and screenshot stores, each behind one
// softkey that toggles a text box.
#pragma once

#include <memory>

#include "shell/screens/shell_gui.h"

class CLabel;

class CMaintenanceScreen : public CScreen {
 public:
  static constexpr size_t kTextSize = 2048;

  CMaintenanceScreen();
  ~CMaintenanceScreen() override;

  void OnCreated() override;
  int32_t GetScreenId() override;
  void Activate() override;
  void Close(int32_t first, int32_t second) override;
  void OnKey(int32_t keyIndex) override;

  void SystemInfo(const sCALLBACK_ARGS& args, uint32_t message);
  void FactorySetup(const sCALLBACK_ARGS& args, uint32_t message);
  void ReorgMemory(const sCALLBACK_ARGS& args, uint32_t message);

  tSOFTKEY_DEFS softkeys;
  CLabel* textBox = nullptr;
  bool infoShown = false;
  bool factoryShown = false;
  bool reorgShown = false;
  plat::WString text;

 private:
  void SetBoxText(const plat::WString& t);
  void ShowBox();
  void HideBox();
  // Reorganisation progress: the accumulated text with the percentage.
  static void ReorgProgress(uint32_t percent);

  plat::HFONT boxFont = nullptr;
  std::unique_ptr<CMemberCallback> handlers[3];
};
