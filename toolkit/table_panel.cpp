// CTablePanel (table_panel.h).
#include "toolkit/table_panel.h"

using namespace plat;

// Places borrowed cell controls in equal columns and paints the fills, grid lines and selection
// underline behind them. Layout moves the cells and can hand them the column fill, font and text
// colour, while EraseBackground repeats the same column arithmetic, so the two must change
// together. The colour setters only store values and brushes; a later Layout or Redraw makes them
// visible. At least one column is kept, because both methods divide by the column count.
CTablePanel::CTablePanel(int32_t nx, int32_t ny, int32_t w, int32_t h, int32_t c, int32_t r)
    : CPanel(u"", nx, ny, w, h, false),
      alternateBrush(CreateSolidBrush(0x000000)),
      columns(c < 1 ? 1 : c),
      rows(r < 0 ? 0 : r) {
  columnColours.assign(size_t(columns), 0);
  columnBrushes.assign(size_t(columns), nullptr);
  // Cells are stored column by column, two per row. With 2 columns and 3 rows, cell (1, 2, 1) is
  // at 1*3*2 + 2*2 + 1 = 11, the last of 12.
  cells.assign(size_t(columns) * size_t(rows) * 2, nullptr);
}

CTablePanel::~CTablePanel() {
  if (alternateBrush) DeleteObject(alternateBrush);
  for (HBRUSH b : columnBrushes) {
    if (b) DeleteObject(b);
  }
}

uint32_t CTablePanel::GetStyle() {
  return CPanel::GetStyle() & ~WS_VISIBLE;
}
void CTablePanel::OnFontChanged(HFONT) {
  Layout(false, true);
}
void CTablePanel::OnResized() {
  Layout(false, false);
}

// The panel's text colour doubles as the underline colour. Returning false lets SetTextColour do
// the redraw.
bool CTablePanel::OnTextColourChanged(COLORREF colour) {
  selectionColour = colour;
  return false;
}

// Skips the change hook and the repaint of SetBackgroundColour. Cells keep their old fill until
// Layout runs with recolour set.
void CTablePanel::SetBackgroundColourQuiet(COLORREF colour) {
  if (backgroundBrush) DeleteObject(backgroundBrush);
  backgroundColour = colour;
  backgroundBrush = CreateSolidBrush(colour);
}

void CTablePanel::SetAlternateColour(COLORREF colour) {
  if (alternateBrush) DeleteObject(alternateBrush);
  alternateColour = colour;
  alternateBrush = CreateSolidBrush(colour);
}

void CTablePanel::SetGridColour(COLORREF colour) {
  gridColour = colour;
}

void CTablePanel::SetColumnColour(int32_t c, COLORREF colour) {
  if (c < 0 || c >= columns) return;
  if (columnBrushes[size_t(c)]) DeleteObject(columnBrushes[size_t(c)]);
  // A null brush marks a column without its own fill; ColumnBrush and Layout test the brush, not
  // the stored colour.
  columnBrushes[size_t(c)] = colour == CLR_INVALID ? nullptr : CreateSolidBrush(colour);
  columnColours[size_t(c)] = colour;
}

void CTablePanel::SetCell(int32_t c, int32_t r, int32_t k, CWindow* control) {
  if (c < 0 || c >= columns || r < 0 || r >= rows || k < 0 || k > 1) return;
  cells[CellIndex(c, r, k)] = control;
}

CWindow* CTablePanel::GetCell(int32_t c, int32_t r, int32_t k) const {
  if (c < 0 || c >= columns || r < 0 || r >= rows || k < 0 || k > 1) return nullptr;
  return cells[CellIndex(c, r, k)];
}

void CTablePanel::SetSelectedRow(int32_t row) {
  if (row == selectedRow) return;
  selectedRow = row;
  Redraw();
}

HBRUSH CTablePanel::ColumnBrush(int32_t c) const {
  if (columnBrushes[size_t(c)]) return columnBrushes[size_t(c)];
  return c % 2 == 0 ? backgroundBrush : alternateBrush;
}

void CTablePanel::Layout(bool recolour, bool applyFont) {
  RECT client{0, 0, width, height};
  if (hwnd) GetClientRect(hwnd, &client);
  const int32_t w = client.right - client.left;
  // The last column takes the remainder. A width of 100 in 3 columns gives steps of 33 and
  // remainder 1, so the last column's cells span 68 to 98 after the 2-pixel margins.
  const int32_t colW = w / columns, rem = w % columns;
  for (int32_t c = 0; c < columns; ++c) {
    const int32_t left = c * colW + 2;
    const int32_t right = (c + 1) * colW - 2 + (c == columns - 1 ? rem : 0);
    const COLORREF fill = columnBrushes[size_t(c)] ? columnColours[size_t(c)]
                          : c % 2 == 0             ? backgroundColour
                                                   : alternateColour;
    int32_t y = 2;
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t k = 0; k < 2; ++k) {
        CWindow* cell = cells[CellIndex(c, r, k)];
        if (!cell) continue;
        if (recolour) cell->SetBackgroundColour(fill);
        if (applyFont) {
          cell->SetFont(font);
          cell->SetTextColour(textColour);
        }
        if (k == 0) {
          cell->SetPosition(left, y);
          // A label shares its line with the value cell, so y advances here only when there is no
          // value; otherwise the value's height sets the step. Empty rows take no space.
          if (!cells[CellIndex(c, r, 1)]) y += cell->GetHeight() + 1;
        } else {
          cell->SetPosition(right - cell->GetWidth(), y);
          y += cell->GetHeight() + 1;
        }
      }
    }
  }
  Redraw();
}

void CTablePanel::EraseBackground(HDC hdc) {
  RECT client;
  if (!GetClientRect(hwnd, &client)) client = RECT{0, 0, width, height};
  const int32_t w = client.right - client.left;
  const int32_t colW = w / columns, rem = w % columns;
  HPEN pen = CreatePen(PS_SOLID, 1, gridColour);
  HGDIOBJ oldPen = SelectObject(hdc, pen);
  for (int32_t c = 0; c < columns; ++c) {
    const int32_t right = (c + 1) * colW + (c == columns - 1 ? rem : 0);
    RECT col{c * colW, client.top, right, client.bottom};
    FillRect(hdc, &col, ColumnBrush(c));
    if (c < columns - 1) {
      MoveToEx(hdc, right - 1, client.top, nullptr);
      LineTo(hdc, right - 1, client.bottom);
    }
  }
  // The pen has to leave the device context before it can be deleted.
  if (oldPen) SelectObject(hdc, oldPen);
  DeleteObject(pen);
  if (selectedRow < 0) return;
  int32_t y = 2, position = -1;
  for (int32_t r = 0; r < rows; ++r) {
    CWindow* label = cells[CellIndex(0, r, 0)];
    if (!label) continue;
    y += label->GetHeight() + 1;
    if (r == selectedRow) {
      // This is the one-pixel gap under the label: a first label 20 high covers 2 to 21, so the
      // line is at 22. A selected row without a label leaves position at -1, above the client
      // area.
      position = y - 1;
      break;
    }
  }
  HPEN selection = CreatePen(PS_SOLID, 1, selectionColour);
  HGDIOBJ old = SelectObject(hdc, selection);
  MoveToEx(hdc, 0, position, nullptr);
  LineTo(hdc, width, position);
  if (old) SelectObject(hdc, old);
  DeleteObject(selection);
}
