// `ulmix gallery` against its reference images: every control of the
// widget toolkit in each state it draws (softkeys raised, pressed, toggled,
// with two lines and with an image; bars in both orientations; labels in
// every text format and image mode; the progress bar; gradients; the status
// table; the help line; the program's resource images), compared with a
// tolerance, the actual image and a diff written on a mismatch.
// ULMIX_UPDATE_GOLDEN=1 rewrites the references.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/golden_frame.h"
#include "tests/tools/tool_runner.h"

namespace {

TEST(GalleryGolden, EveryImageMatchesItsReference) {
  tooltest::TempDir dir;
  const tooltest::ToolResult r = tooltest::RunTool({"gallery", "--out", dir / "gallery"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::filesystem::path references = ULMIX_GALLERY_GOLDEN_DIR;
  std::set<std::string> made;
  for (const auto& e : std::filesystem::directory_iterator(dir / "gallery")) {
    const std::string name = e.path().stem().string();
    made.insert(name);
    SCOPED_TRACE(name);
    golden::Frame frame;
    ASSERT_TRUE(golden::Load(e.path(), &frame));
    EXPECT_TRUE(golden::FrameMatchesGolden(frame, references, name));
  }
  EXPECT_GE(made.size(), 40u) << r.out;
  if (std::filesystem::is_directory(references))
    for (const auto& e : std::filesystem::directory_iterator(references))
      EXPECT_TRUE(made.count(e.path().stem().string())) << "no longer drawn: " << e.path().filename();
}

}  // namespace
