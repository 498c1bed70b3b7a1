// The colour keys of the user interface, registered in this order at
// program start (index = position), with their default colours.
#pragma once

#include "toolkit/resource_key.h"

// These 85 declarations match the bound of g_asColourDefaults, so a new key needs a row there and
// a larger bound. A key's index selects its slot in the scheme tables, so registering a new key in
// the middle moves the slot of each later one. The declarations create nothing: the order at run
// time follows the definitions, and this list has to be kept in step with them.
extern CResourceKey SCREEN_BG_LIGHT;
extern CResourceKey SCREEN_BG_DARK;
extern CResourceKey SCREEN_FRAME;
extern CResourceKey TEXT;
extern CResourceKey SOFTKEY1;
extern CResourceKey SOFTKEY2;
extern CResourceKey SOFTKEY3;
extern CResourceKey SOFTKEY4;
extern CResourceKey SOFTKEY_TOGGLE;
extern CResourceKey SOFTKEY_HIGHLIGHT;
extern CResourceKey SOFTKEY_ALARM;
extern CResourceKey SOFTKEYBOARD_BG;
extern CResourceKey SOFTKEYBOARD_FRAME;
extern CResourceKey SOFTKEYBOARDSELECTION;
extern CResourceKey ENTER_TEXT_TEXTBOX;
extern CResourceKey STATUSLINE_BG_LIGHT;
extern CResourceKey STATUSLINE_BG_DARK;
extern CResourceKey STATUSLINE_GRIDLINE;
// The second status line has slots of its own, so a user colour set for a STATUSLINE_BG key does
// not carry over to it.
extern CResourceKey STATUSLINE2_BG_LIGHT;
extern CResourceKey STATUSLINE2_BG_DARK;
extern CResourceKey STATUSLINE2_BG_FIRST_FIELD;
extern CResourceKey TABLE_HEADLINE_BG;
extern CResourceKey TABLE_BG_LIGHT;
extern CResourceKey TABLE_BG_DARK;
extern CResourceKey TABLE_GRID_LIGHT;
extern CResourceKey TABLE_GRID_DARK;
extern CResourceKey GRAPH_MAJOR_GRID;
extern CResourceKey GRAPH_MINOR_GRID;
extern CResourceKey GRAPH_TICK;
extern CResourceKey GRAPH_INVERSE_TICK;
extern CResourceKey GRAPH_ACTIVE_MARKER;
extern CResourceKey GRAPH_INACTIVE_MARKER;
extern CResourceKey GRAPH_TRIGGER_LEVEL_MARKER;
extern CResourceKey GRAPH_CBW_MARKER;
extern CResourceKey GRAPH_RANGE_ALT1;
extern CResourceKey GRAPH_RANGE_ALT2;
extern CResourceKey GRAPH_RANGE_OVERLAP;
extern CResourceKey GRAPH_ACT;
extern CResourceKey GRAPH_MAX;
extern CResourceKey GRAPH_MXA;
extern CResourceKey GRAPH_AVG;
extern CResourceKey GRAPH_MNA;
extern CResourceKey GRAPH_MIN;
extern CResourceKey GRAPH_STD;
extern CResourceKey STACKED_BAR_FRAME;
extern CResourceKey HORZ_BAR_ACT;
extern CResourceKey HORZ_BAR_MAX;
extern CResourceKey DIR_CHART_DOT;
extern CResourceKey DIR_CHART_COMPASS;
extern CResourceKey DIR_CHART_BEARING;
extern CResourceKey ACTIVE_MARKER_TEXT;
extern CResourceKey INACTIVE_MARKER_TEXT;
extern CResourceKey HELPLINE_BG;
extern CResourceKey SELECTION;
extern CResourceKey MARKING;
extern CResourceKey ALARM;
extern CResourceKey MEAS_PROGR;
extern CResourceKey BUSY_PROGR;
extern CResourceKey EMPTY_MAP_BG;
extern CResourceKey MAP_SKETCH;
extern CResourceKey MAP_COMPASS_CROSS1;
extern CResourceKey MAP_COMPASS_CROSS2;
extern CResourceKey MAP_COMPASS_NEEDLE;
extern CResourceKey MAP_ZOOM_LEVEL_UNAVAIL;
extern CResourceKey MAP_ZOOM_LEVEL_AVAIL;
extern CResourceKey MAP_ZOOM_LEVEL_CURRENT;
extern CResourceKey MAP_POINT_OF_VIEW;
extern CResourceKey MAP_BEARING_MARKER;
// A separate slot from MAP_BEARING_MARKER; changing one leaves the other as it was.
extern CResourceKey MAP_DISABLED_BEARING_MARKER;
extern CResourceKey MAP_BEARING;
extern CResourceKey MAP_DISABLED_BEARING;
// The fourteen transmitter keys close the list at positions 71 to 84, counted from 0.
extern CResourceKey MAP_TRANSMITTER_001;
extern CResourceKey MAP_TRANSMITTER_002;
extern CResourceKey MAP_TRANSMITTER_003;
extern CResourceKey MAP_TRANSMITTER_004;
extern CResourceKey MAP_TRANSMITTER_005;
extern CResourceKey MAP_TRANSMITTER_006;
extern CResourceKey MAP_TRANSMITTER_007;
extern CResourceKey MAP_TRANSMITTER_008;
extern CResourceKey MAP_TRANSMITTER_009;
extern CResourceKey MAP_TRANSMITTER_010;
extern CResourceKey MAP_TRANSMITTER_011;
extern CResourceKey MAP_TRANSMITTER_012;
extern CResourceKey MAP_TRANSMITTER_013;
extern CResourceKey MAP_TRANSMITTER_014;

struct sCOLOUR_DEFAULT {
  // Held by address, so the index is read from the key when the defaults are applied, not when
  // this table is built.
  const CResourceKey* key;
  // Red sits in the lowest byte: 0x0000FF is pure red and 0xFF0000 pure blue.
  uint32_t colour;  // 0x00BBGGRR
};
// The default colour of every colour key, in registration order.
extern const sCOLOUR_DEFAULT g_asColourDefaults[85];
