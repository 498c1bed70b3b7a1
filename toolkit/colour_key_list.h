// The colour keys of the user interface, each once with its default colour
// (0x00BBGGRR), in the order they are registered at program start: a key's
// index is its position here. The declarations, the definitions and the
// table of defaults (colour_keys.h, colour_keys.cpp) are expanded from this
// list.
//
//   X(NAME, DEFAULT)
#pragma once

// Calls the caller's two-argument macro X once per row, with no separator between the results, so
// each expansion must supply its own semicolon, comma or plus sign. colour_keys.h expands it to
// declare the keys and, as a sum of +1 terms, to size the defaults table; colour_keys.cpp expands
// it to define both. A new row therefore reaches all of them, but one inserted midway shifts the
// index of every later key. NAME becomes a global object and also its registered text, so it must
// be unique. Red is the low byte: 0x00D7FF is red FF, green D7, blue 00. Every row but the last
// needs its backslash, and a // comment inside would swallow the following rows.
#define ULMIX_COLOUR_KEYS(X)               \
  X(SCREEN_BG_LIGHT, 0xFFFFFF)             \
  X(SCREEN_BG_DARK, 0xE5E5E5)              \
  X(SCREEN_FRAME, 0x000000)                \
  X(TEXT, 0x000000)                        \
  X(SOFTKEY1, 0xAAAAAA)                    \
  X(SOFTKEY2, 0xFFFFFF)                    \
  X(SOFTKEY3, 0x000000)                    \
  X(SOFTKEY4, 0xB2B2B2)                    \
  X(SOFTKEY_TOGGLE, 0x000000)              \
  X(SOFTKEY_HIGHLIGHT, 0x00D7FF)           \
  X(SOFTKEY_ALARM, 0x0000FF)               \
  X(SOFTKEYBOARD_BG, 0xCCCCCC)             \
  X(SOFTKEYBOARD_FRAME, 0x00D7FF)          \
  X(SOFTKEYBOARDSELECTION, 0xFFFFFF)       \
  X(ENTER_TEXT_TEXTBOX, 0x99FFFF)          \
  X(STATUSLINE_BG_LIGHT, 0xE5E5E5)         \
  X(STATUSLINE_BG_DARK, 0xCCCCCC)          \
  X(STATUSLINE_GRIDLINE, 0xAAAAAA)         \
  X(STATUSLINE2_BG_LIGHT, 0x99FFFF)        \
  X(STATUSLINE2_BG_DARK, 0x66FFFF)         \
  X(STATUSLINE2_BG_FIRST_FIELD, 0x00D7FF)  \
  X(TABLE_HEADLINE_BG, 0x00D7FF)           \
  X(TABLE_BG_LIGHT, 0xFFFFFF)              \
  X(TABLE_BG_DARK, 0xE5E5E5)               \
  X(TABLE_GRID_LIGHT, 0xCCCCCC)            \
  X(TABLE_GRID_DARK, 0x000000)             \
  X(GRAPH_MAJOR_GRID, 0xCCCCCC)            \
  X(GRAPH_MINOR_GRID, 0xEBEBEB)            \
  X(GRAPH_TICK, 0x000000)                  \
  X(GRAPH_INVERSE_TICK, 0xB4B4B4)          \
  X(GRAPH_ACTIVE_MARKER, 0x000000)         \
  X(GRAPH_INACTIVE_MARKER, 0x7F7F7F)       \
  X(GRAPH_TRIGGER_LEVEL_MARKER, 0x808000)  \
  X(GRAPH_CBW_MARKER, 0x808000)            \
  X(GRAPH_RANGE_ALT1, 0xBEBEFF)            \
  X(GRAPH_RANGE_ALT2, 0xFFDCBE)            \
  X(GRAPH_RANGE_OVERLAP, 0xAAFFC8)         \
  X(GRAPH_ACT, 0x000000)                   \
  X(GRAPH_MAX, 0x000080)                   \
  X(GRAPH_MXA, 0x0000FF)                   \
  X(GRAPH_AVG, 0x008000)                   \
  X(GRAPH_MNA, 0xFF0000)                   \
  X(GRAPH_MIN, 0x800000)                   \
  X(GRAPH_STD, 0x800080)                   \
  X(STACKED_BAR_FRAME, 0xB4B4B4)           \
  X(HORZ_BAR_ACT, 0x800000)                \
  X(HORZ_BAR_MAX, 0x0000FF)                \
  X(DIR_CHART_DOT, 0x800000)               \
  X(DIR_CHART_COMPASS, 0x008000)           \
  X(DIR_CHART_BEARING, 0x0000FF)           \
  X(ACTIVE_MARKER_TEXT, 0x000000)          \
  X(INACTIVE_MARKER_TEXT, 0x7F7F7F)        \
  X(HELPLINE_BG, 0x00D7FF)                 \
  X(SELECTION, 0xFFCE87)                   \
  X(MARKING, 0x99FFFF)                     \
  X(ALARM, 0x0000FF)                       \
  X(MEAS_PROGR, 0xFF9966)                  \
  X(BUSY_PROGR, 0x787878)                  \
  X(EMPTY_MAP_BG, 0xE5E5E5)                \
  X(MAP_SKETCH, 0x000000)                  \
  X(MAP_COMPASS_CROSS1, 0x808080)          \
  X(MAP_COMPASS_CROSS2, 0xE5E5E5)          \
  X(MAP_COMPASS_NEEDLE, 0x0000FF)          \
  X(MAP_ZOOM_LEVEL_UNAVAIL, 0x0000FF)      \
  X(MAP_ZOOM_LEVEL_AVAIL, 0x00E100)        \
  X(MAP_ZOOM_LEVEL_CURRENT, 0x000000)      \
  X(MAP_POINT_OF_VIEW, 0x000000)           \
  X(MAP_BEARING_MARKER, 0x0000FF)          \
  X(MAP_DISABLED_BEARING_MARKER, 0xC8C8FF) \
  X(MAP_BEARING, 0x000000)                 \
  X(MAP_DISABLED_BEARING, 0xC8C8C8)        \
  X(MAP_TRANSMITTER_001, 0x0000FF)         \
  X(MAP_TRANSMITTER_002, 0x000000)         \
  X(MAP_TRANSMITTER_003, 0x000080)         \
  X(MAP_TRANSMITTER_004, 0x008000)         \
  X(MAP_TRANSMITTER_005, 0xFF0000)         \
  X(MAP_TRANSMITTER_006, 0x800000)         \
  X(MAP_TRANSMITTER_007, 0x800080)         \
  X(MAP_TRANSMITTER_008, 0x00D7FF)         \
  X(MAP_TRANSMITTER_009, 0x808000)         \
  X(MAP_TRANSMITTER_010, 0x008080)         \
  X(MAP_TRANSMITTER_011, 0xFF00FF)         \
  X(MAP_TRANSMITTER_012, 0x00FF00)         \
  X(MAP_TRANSMITTER_013, 0xFFFF00)         \
  X(MAP_TRANSMITTER_014, 0x808080)
