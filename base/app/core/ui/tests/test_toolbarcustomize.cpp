// The editing behind the Customize Toolbar dialog: what may be added, where
// it goes, moves at the ends, reset to the layout of the start, and the
// texts of the customisation list.
#include "velrix/ui/toolbarcustomizer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velrix;

namespace {

// Each test builds a ToolbarCustomizer from one fixed button list and a start layout of command
// numbers, in which 0 stands for a separator. The parameterised test applies one table row's edit,
// then compares the answer, the layout, the list of available commands and the changed flag. Two
// further tests cover the clean-up of a start layout and the lookup of button texts through the
// shared resource chain. Positions passed to the edits count within the current layout, while
// ButtonInfo counts within the button list.
ToolbarButton Button(int command, int image, bool shown = false) { return {command, image, false, shown, "icon"}; }
ToolbarButton Separator() { return {0, -1, true, true, {}}; }

// Program 1001 | 1002, then two module groups, each with its leading group
// separator; the second module holds a separator of its own. The program's
// buttons and 4501 are shown at first.
std::vector<ToolbarButton> ButtonList() {
  // The order matters to the expectations: available commands are listed in this order, and
  // ButtonInfo uses these indices, so 4502 is at 5, 6403 at 9, and 10 is past the end.
  return {Button(1001, 0, true), Separator(), Button(1002, 2, true), Separator(), Button(4501, 3, true), Button(4502, 4),
          Separator(),     Button(6402, 5), Separator(), Button(6403, 7)};
}

// Lacks the two trailing separators that the list's shown flags would give, so going back to the
// start can be told apart from taking the default.
const std::vector<int> kStart{1001, 0, 1002, 0, 4501};

struct EditCase {
  const char* name;
  std::function<bool(ToolbarCustomizer&)> edit;  // answers what the last step answered
  bool answer;
  std::vector<int> current;
  std::vector<int> available;
};

// googletest finds this overload by argument lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class ToolbarEditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(ToolbarEditTest, EditsTheLayoutAndWhatIsAvailable) {
  const EditCase& c = GetParam();
  ToolbarCustomizer customizer(ButtonList(), kStart);
  EXPECT_EQ(c.edit(customizer), c.answer);
  EXPECT_EQ(customizer.Current(), c.current);
  EXPECT_EQ(customizer.Available(), c.available);
  // The flag compares with the start layout, so a refused edit and a reset must both leave it
  // false.
  EXPECT_EQ(customizer.Changed(), c.current != kStart);
}

// The separator is offered once, ahead of the buttons not in the start layout.
const std::vector<int> kAvailableAtStart{0, 4502, 6402, 6403};

INSTANTIATE_TEST_SUITE_P(
    Edits, ToolbarEditTest,
    ::testing::Values(
        EditCase{"RemovedButtonBecomesAvailableInListOrder", [](auto& t) { return t.Remove(2); }, true,
                 {1001, 0, 0, 4501}, {0, 1002, 4502, 6402, 6403}},
        EditCase{"AddedButtonGoesBeforeThePosition", [](auto& t) { return t.Add(6402, 1); }, true,
                 {1001, 6402, 0, 1002, 0, 4501}, {0, 4502, 6403}},
        EditCase{"AddPastTheEndAppends", [](auto& t) { return t.Add(4502, 99); }, true,
                 {1001, 0, 1002, 0, 4501, 4502}, {0, 6402, 6403}},
        EditCase{"ShownButtonIsNotAddedTwice", [](auto& t) { return t.Add(1001, 3); }, false, kStart,
                 kAvailableAtStart},
        EditCase{"UnknownCommandIsRefused", [](auto& t) { return t.Add(9999, 0); }, false, kStart,
                 kAvailableAtStart},
        EditCase{"SeparatorsStayAvailable", [](auto& t) { return t.Add(0, 0) && t.Add(0, 0); }, true,
                 {0, 0, 1001, 0, 1002, 0, 4501}, kAvailableAtStart},
        EditCase{"MoveUpAtTheTopIsRefused", [](auto& t) { return t.MoveUp(0); }, false, kStart,
                 kAvailableAtStart},
        EditCase{"MoveDownAtTheEndIsRefused", [](auto& t) { return t.MoveDown(4); }, false, kStart,
                 kAvailableAtStart},
        EditCase{"MoveUpSwapsWithTheOneAbove", [](auto& t) { return t.MoveUp(4); }, true, {1001, 0, 1002, 4501, 0},
                 kAvailableAtStart},
        EditCase{"MoveDownSwapsWithTheOneBelow", [](auto& t) { return t.MoveDown(0); }, true,
                 {0, 1001, 1002, 0, 4501}, kAvailableAtStart},
        EditCase{"RemovePastTheEndIsRefused", [](auto& t) { return t.Remove(5); }, false, kStart,
                 kAvailableAtStart},
        EditCase{"ResetGoesBackToTheStartNotTheResources",
                 [](auto& t) {
                   // The layout goes to {0, 1002, 0, 4501}, then {6403, 0, 1002, 0, 4501}, then
                   // {0, 6403, 1002, 0, 4501} before the reset.
                   t.Remove(0);
                   t.Add(6403, 0);
                   t.MoveDown(0);
                   t.Reset();
                   return true;
                 },
                 true, kStart, kAvailableAtStart},
        EditCase{"DefaultBringsBackAnEmptiedToolbar",
                 [](auto& t) {
                   // Ends because Remove answers false once nothing is left at position 0.
                   while (t.Remove(0)) {
                   }
                   t.UseDefault();
                   return t.IsDefault();
                 },
                 true, {1001, 0, 1002, 0, 4501, 0, 0}, kAvailableAtStart}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolbarCustomizerTest, StartLayoutKeepsOnlyKnownButtonsOnce) {
  // The unknown 9999 and the second 1001 are dropped, while the separator stays.
  ToolbarCustomizer customizer(ButtonList(), {1001, 9999, 0, 1001, 6403});
  EXPECT_EQ(customizer.Current(), (std::vector<int>{1001, 0, 6403}));
  // The comparison is with the layout after that filtering, not with the list passed in.
  EXPECT_FALSE(customizer.Changed());
}

TEST(ToolbarCustomizerTest, ButtonInfoGivesTheToolTipPartAndEndsWithTheList) {
  platform::ResourceTable strings("customize-test", {{1001, "Create a new document\nNew"}, {1002, "Open"}});
  platform::ResourceChain::Instance().Add(&strings);
  ToolbarCustomizer customizer(ButtonList(), kStart);
  struct Case {
    size_t index;
    bool found;
    int command;
    const char* text;
  };
  for (Case c : {Case{0, true, 1001, "New"}, Case{1, true, 0, ""}, Case{2, true, 1002, "Open"},
                 Case{5, true, 4502, ""}, Case{9, true, 6403, ""}, Case{10, false, 0, ""}}) {
    ToolbarButton button;
    // Filled beforehand so that the rows expecting an empty text prove that ButtonInfo overwrites
    // it.
    std::string text = "unchanged";
    EXPECT_EQ(customizer.ButtonInfo(c.index, button, text), c.found) << c.index;
    if (!c.found) continue;
    EXPECT_EQ(button.command, c.command) << c.index;
    EXPECT_EQ(text, c.text) << c.index;
  }
  // The chain holds a pointer to this local table, so it has to be taken out before the table goes
  // out of scope.
  platform::ResourceChain::Instance().Remove(&strings);
}

}  // namespace
