// The registered-message table as other processes leave it: a last line cut
// short by a failed write, and a table with every number taken.
#include <fstream>
#include <string>

#include "tests/platform_gui/gui_fixture.h"

using namespace plat;

namespace {

class MessageTableTest : public GuiTest {
 protected:
  void WriteTable(const std::string& bytes) {
    std::filesystem::create_directories(root_ / "gui");
    std::ofstream(root_ / "gui" / "messages", std::ios::binary) << bytes;
  }
};

TEST_F(MessageTableTest, CutLastLineKeepsItsNumberWhenAnotherNameIsAdded) {
  WriteTable("PEER\nCUT");
  const uint32_t fresh = RegisterWindowMessage(u"Fresh");
  EXPECT_EQ(fresh, uint32_t(WM_REGISTERED_FIRST) + 2);
  // Appending straight after "CUT" would have turned that line into
  // "CUTFRESH", and "Cut" would then be given Fresh's number.
  EXPECT_EQ(RegisterWindowMessage(u"Cut"), uint32_t(WM_REGISTERED_FIRST) + 1);
  EXPECT_EQ(RegisterWindowMessage(u"Peer"), uint32_t(WM_REGISTERED_FIRST));
}

TEST_F(MessageTableTest, FullTableGivesTheLastNumberAndRefusesMore) {
  std::string table;
  for (uint32_t i = WM_REGISTERED_FIRST; i <= WM_REGISTERED_LAST; ++i)
    table += "N" + std::to_string(i) + "\n";
  WriteTable(table);
  EXPECT_EQ(RegisterWindowMessage(u"n65535"), uint32_t(WM_REGISTERED_LAST));
  EXPECT_EQ(RegisterWindowMessage(u"OneTooMany"), 0u);
  EXPECT_EQ(RegisterWindowMessage(u"N49152"), uint32_t(WM_REGISTERED_FIRST));
}

}  // namespace
