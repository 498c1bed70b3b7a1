// The flat folded-name table against a plain map of the same operations: a
// long random mix of adds, replacements, removals and lookups over a small
// set of names, so that removed slots are reused, probe runs cross them and
// the table grows and rehashes many times over.
#include "platform/fs/folded_names.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace {

using plat::WString;
using plat::fs::detail::FoldedNames;

TEST(FoldedNames, AgreesWithAPlainMapOverARandomMix) {
  std::mt19937 random(20261221);
  FoldedNames table;
  std::map<WString, std::string> reference;
  auto nameOf = [](unsigned n) {
    WString folded = u"REC";
    for (; n; n /= 7) folded += char16_t(u'A' + n % 7);
    return folded;
  };
  for (int step = 0; step < 200000; ++step) {
    const WString folded = nameOf(random() % 3000);
    const std::string stored = "spelling" + std::to_string(random() % 3);
    switch (random() % 8) {
      case 0:
      case 1:
        table.Insert(folded, stored, /*replace=*/false);
        reference.emplace(folded, stored);
        break;
      case 2:
        table.Insert(folded, stored, /*replace=*/true);
        reference[folded] = stored;
        break;
      case 3:
      case 4: {
        table.Erase(folded, stored);
        const auto it = reference.find(folded);
        if (it != reference.end() && it->second == stored) reference.erase(it);
        break;
      }
      default: {
        const std::string* found = table.Find(folded);
        const auto it = reference.find(folded);
        ASSERT_EQ(found != nullptr, it != reference.end()) << "step " << step;
        if (found) ASSERT_EQ(*found, it->second) << "step " << step;
      }
    }
    ASSERT_EQ(table.Size(), reference.size()) << "step " << step;
    if (step % 50000 == 49999) {  // emptied now and then, as a folder listed again is
      table.Clear();
      reference.clear();
    }
  }
  for (unsigned n = 0; n < 3000; ++n) {
    const auto it = reference.find(nameOf(n));
    const std::string* found = table.Find(nameOf(n));
    ASSERT_EQ(found != nullptr, it != reference.end());
    if (found) EXPECT_EQ(*found, it->second);
  }
}

}  // namespace
