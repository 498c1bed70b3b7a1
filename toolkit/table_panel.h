// CTablePanel: a panel divided into equal columns, each with rows of a
// label cell and a right-aligned value cell, columns filled in alternating
// colours with grid lines between them and an optional underline below a
// selected row. The cells are not owned.
#pragma once

#include <vector>

#include "toolkit/panel.h"

class CTablePanel : public CPanel {
 public:
  CTablePanel(int32_t x, int32_t y, int32_t width, int32_t height, int32_t columns, int32_t rows);
  ~CTablePanel() override;

  uint32_t GetStyle() override;  // created hidden
  void OnFontChanged(HFONT font) override;
  void OnResized() override;
  bool OnTextColourChanged(COLORREF colour) override;
  void EraseBackground(HDC hdc) override;

  void SetBackgroundColourQuiet(COLORREF colour);
  void SetAlternateColour(COLORREF colour);
  void SetGridColour(COLORREF colour);
  // A per-column fill; CLR_INVALID removes it. Does not redraw.
  void SetColumnColour(int32_t column, COLORREF colour);
  // k = 0 label cell, 1 value cell; null empties the cell.
  void SetCell(int32_t column, int32_t row, int32_t k, CWindow* control);
  CWindow* GetCell(int32_t column, int32_t row, int32_t k) const;
  void SetSelectedRow(int32_t row);
  void Layout(bool recolour, bool applyFont);

  COLORREF GetAlternateColour() const { return alternateColour; }
  COLORREF GetSelectionColour() const { return selectionColour; }

 private:
  size_t CellIndex(int32_t c, int32_t r, int32_t k) const { return size_t(c) * rows * 2 + size_t(r) * 2 + k; }
  HBRUSH ColumnBrush(int32_t c) const;

  COLORREF alternateColour = 0;
  HBRUSH alternateBrush;
  std::vector<COLORREF> columnColours;
  std::vector<HBRUSH> columnBrushes;
  COLORREF gridColour = 0;
  int32_t columns, rows;
  int32_t selectedRow = -1;
  COLORREF selectionColour = 0;
  std::vector<CWindow*> cells;
};
