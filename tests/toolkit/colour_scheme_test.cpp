// Key registries, the colour scheme's lookup rule and the image table.
#include "toolkit/colour_scheme.h"

#include <gtest/gtest.h>

#include "toolkit/image_keys.h"
#include "toolkit/text_keys.h"

namespace {

// The sizes and the last indices belong together: 85 colours end at 84, 191 texts at 190. A key
// added in the middle shifts those behind it, and these numbers must follow.
TEST(ResourceKeys, IndicesFollowTheDefinitionOrder) {
  EXPECT_EQ(ColourKeyRegistry().Size(), 85);
  EXPECT_EQ(TextKeyRegistry().Size(), 191);
  EXPECT_EQ(SCREEN_BG_LIGHT.index, 0);
  EXPECT_EQ(GRAPH_STD.index, 43);
  EXPECT_EQ(MAP_TRANSMITTER_014.index, 84);
  EXPECT_EQ(FontLink.index, 0);
  EXPECT_EQ(TX_ErrorSavingText.index, 190);
  EXPECT_EQ(TX_ErrorSavingText.name, u"TX_ErrorSavingText");
  int32_t expected = 0;
  // Each index equals the key's position, from 0 without gaps.
  for (const CResourceKey* k : ColourKeyRegistry().Keys()) EXPECT_EQ(k->index, expected++);
  EXPECT_EQ(g_asImageKeys[7].imageKey, u"CHECKED");
  EXPECT_EQ(g_asImageKeys[7].resourceKey, u"RC_CHECKED_BLACK");
  EXPECT_EQ(g_asImageKeys[19].resourceKey, u"RC_INDOOR_SKETCH");
  EXPECT_TRUE(g_asImageKeys[0].filePath.empty());
}

TEST(ColourScheme, UserColoursOverlayDefaultsAndFreeingGivesBlack) {
  // The scheme is shared by the whole process, so start from the freed state whatever ran before.
  FreeColourScheme();
  EXPECT_EQ(GetSchemeColour(SCREEN_BG_LIGHT), 0u);
  InitDefaultColourScheme();
  EXPECT_EQ(GetSchemeColour(SCREEN_BG_LIGHT), 0xFFFFFFu);
  EXPECT_EQ(GetSchemeColour(SOFTKEY_HIGHLIGHT), 0x00D7FFu);
  EXPECT_EQ(GetSchemeColour(SOFTKEYBOARD_FRAME), 0x00D7FFu);
  EXPECT_EQ(GetSchemeColour(MAP_TRANSMITTER_014), 0x808080u);
  EXPECT_EQ(GetSchemeColour(TEXT), 0x000000u);
  ASSERT_TRUE(SetUserSchemeColour(TEXT, 0x123456));
  EXPECT_EQ(GetSchemeColour(TEXT), 0x123456u);
  // Takes the user's colour away again, and the default shows through.
  SetUserSchemeColour(TEXT, COLOUR_NOT_SET);
  EXPECT_EQ(GetSchemeColour(TEXT), 0x000000u);
  SetUserSchemeColour(HELPLINE_BG, 0x00FF00);
  InitDefaultColourScheme();  // a repeated set-up resets the user table
  EXPECT_EQ(GetSchemeColour(HELPLINE_BG), 0x00D7FFu);
  FreeColourScheme();
  // This key's default is not black, so 0 proves the tables are gone.
  EXPECT_EQ(GetSchemeColour(HELPLINE_BG), 0u);
  // Once freed, a user colour is refused.
  EXPECT_FALSE(SetUserSchemeColour(TEXT, 1));
}

}  // namespace
