// CWindow: the root of the toolkit's window classes. Each object owns one
// child window of the platform's window manager, keeps its text, bounds,
// colours and font itself, creates the platform window on demand and routes
// the platform's messages to its virtual operations. Single-threaded: every
// object lives on the thread of the shell's message loop.
#pragma once

#include <cstdint>

#include "platform/gui/drawing/gdi.h"
#include "platform/gui/windows/window.h"
#include "platform/text/text.h"

using plat::COLORREF;
using plat::HBRUSH;
using plat::HDC;
using plat::HFONT;
using plat::HWND;
using plat::LPARAM;
using plat::LRESULT;
using plat::PAINTSTRUCT;
using plat::RECT;
using plat::WNDPROC;
using plat::WPARAM;

class CWindow {
 public:
  CWindow(const plat::WString& text, int32_t x, int32_t y, int32_t width, int32_t height);
  CWindow(const CWindow&) = delete;
  CWindow& operator=(const CWindow&) = delete;

  // Virtual operations; the derived classes override them.
  virtual LRESULT WindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
  virtual void OnCommand(uint32_t notificationCode);
  virtual void Redraw();
  virtual const plat::WChar* GetClassName() = 0;
  virtual uint32_t GetStyle() = 0;
  virtual uint32_t GetExStyle();
  virtual void OnCreated();
  virtual void OnFontChanged(HFONT font) = 0;
  virtual void OnMoved();
  virtual void OnResized();
  virtual bool OnBackgroundColourChanged();
  virtual bool OnTextColourChanged(COLORREF colour);
  virtual ~CWindow();
  virtual HBRUSH GetControlBrush(HDC hdc) = 0;
  virtual void Show();
  virtual void Hide();
  virtual void SetTextColour(COLORREF colour);

  void Create(HWND parentHwnd);
  HWND GetHwnd() const { return hwnd; }
  int32_t GetWidth() const { return width; }
  int32_t GetHeight() const { return height; }
  int32_t GetX() const { return x; }
  int32_t GetY() const { return y; }
  bool IsVisible() const { return visible; }
  const plat::WString& GetText() const { return text; }
  HFONT GetFont() const { return font; }
  COLORREF GetBackgroundColour() const { return backgroundColour; }
  COLORREF GetTextColour() const { return textColour; }
  void SetControlId(uint32_t id) { controlId = id; }

  void SetPosition(int32_t newX, int32_t newY);
  void SetSize(int32_t newWidth, int32_t newHeight);
  // Argument order as the toolkit has always had it: size first.
  void SetBounds(int32_t newWidth, int32_t newHeight, int32_t newX, int32_t newY);
  void SetFont(HFONT newFont);
  void SetBackgroundColour(COLORREF colour);
  void ShowOnTop();

  // The procedure installed in every toolkit window: finds the object in
  // the user-data slot and calls its WindowProc.
  static LRESULT StaticWindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);

 protected:
  bool visible = false;
  WNDPROC prevWindowProc = nullptr;
  HWND hwnd = 0;
  HWND parentHwnd = 0;
  plat::WString text;
  HFONT font = nullptr;
  uint32_t controlId = 0;
  int32_t x, y, width, height;
  COLORREF backgroundColour = 0xFFFFFF;
  COLORREF textColour = 0x000000;
  HBRUSH backgroundBrush = nullptr;
};

// The object stored in a window's user-data slot (null for foreign windows).
CWindow* WindowObjectOf(HWND hwnd);
