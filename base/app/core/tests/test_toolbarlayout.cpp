/*
 * Checks toolbar assembly, tool tip extraction and the stored layout with small values built in
 * place.
 */
#include "velrix/toolbarlayout.h"

#include <gtest/gtest.h>

using namespace velrix;

namespace {

TEST(ToolbarLayoutTest, MissingToolbarShiftsNoImages) {
  static const int shown[] = {10, 20};
  const ToolbarResource first{{10, 0}, {"a", ""}}, third{{20}, {"b"}};
  ModuleStruct a, none, c;
  a.toolbar = &first;
  a.commandIds = shown;
  // The count of 1 makes this record claim only 10, although shown also holds 20.
  a.commandCount = 1;
  c.toolbar = &third;
  c.commandIds = shown;
  c.commandCount = 2;
  ToolbarAssembly t;
  AppendToolbar(t, a);
  // This record's toolbar is null and changes nothing, so the next one still starts at offset 2,
  // the size of the first command list, and its 20 gets image 0 + 2 = 2.
  AppendToolbar(t, none);
  AppendToolbar(t, c);
  ASSERT_EQ(t.buttons.size(), 4u);  // 10, separator, group separator, 20
  EXPECT_TRUE(t.buttons[2].separator);
  EXPECT_EQ(t.buttons[3].image, 2);
  EXPECT_EQ(t.imageCount, 3);
}

TEST(ToolbarLayoutTest, ToolTipIsTheTextAfterTheFirstNewline) {
  const std::pair<const char*, const char*> cases[] = {
      {"Open a file\nOpen", "Open"}, {"Whole", "Whole"}, {"a\nb\nc", "b\nc"}, {"", ""}};
  for (auto [text, tip] : cases) EXPECT_EQ(ToolTipOf(text), tip) << text;
}

TEST(ToolbarLayoutTest, StoredLayoutRoundTripsAndDamageRestoresNothing) {
  // The program's own commands are negative (New is -14998).
  const std::vector<int> layout{1001, 0, 4501, -14998, 3804};
  EXPECT_EQ(ParseToolbarLayout(FormatToolbarLayout(layout)), layout);
  EXPECT_EQ(ParseToolbarLayout("3804,-14998"), (std::vector<int>{3804, -14998}));
  // "4;5" fails at the wrong separator, the others where a number should begin. A valid 1 in front
  // is dropped as well.
  for (const char* bad : {"1,x", "1,,2", "-", "4;5", "--3"}) EXPECT_TRUE(ParseToolbarLayout(bad).empty()) << bad;
}

}  // namespace
