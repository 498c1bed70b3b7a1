// CScreen: the base of the shell's full screens. A screen is created hidden
// at 700 x 300; the shell places, activates and shows it, hands it keys and
// calls its cyclic update. Screens may nest (subScreen); the shell follows
// GetSubScreen to the innermost one.
#pragma once

#include "toolkit/panel.h"

class CScreen : public CPanel {
 public:
  CScreen();
  ~CScreen() override;

  uint32_t GetStyle() override;  // without the visible bit

  virtual int32_t GetScreenId() = 0;
  virtual CScreen* GetSubScreen();
  virtual void Activate() = 0;
  virtual void Close(int32_t first, int32_t second);
  virtual int32_t Hook24();  // not called by this system
  virtual void Hook25();
  virtual int32_t OnCyclicUpdate();
  virtual int32_t Hook27();
  virtual void OnKey(int32_t keyIndex) = 0;
  virtual void Hook29();
  virtual void OnArrowKey(int32_t scanCode);
  virtual void Hook31();
  virtual void Hook32();
  virtual void Hook33();
  virtual int32_t Hook34();
  virtual void Hook35(plat::WString& out);

  uint32_t screenWord = 3;            // kept for derived screens; read by nothing here
  CScreen* subScreen = nullptr;       // owned
  CScreen* returnScreen12 = nullptr;  // screen to switch to on key index 12 (space)
  CScreen* returnScreen14 = nullptr;  // ... on key index 14 (escape)
  uint8_t showTopTable = 0;
  uint8_t showBottomTable = 0;
  uint8_t showHelpLine = 1;
  uint8_t flag4 = 1;
  uint8_t flag5 = 0;
  uint8_t showSoftkeys = 1;
  uint8_t flag7 = 1;
  uint8_t flag8 = 1;
  uint8_t flag9 = 1;
  uint8_t flag10 = 0;
  uint8_t textsDirty = 1;
  uint8_t coloursDirty = 1;
  uint8_t flag13 = 0;
};
