// The tube generator's dialog on a hidden frame: what it shows, what
// "Generate" accepts and what it refuses.
#include "velrix/scienceui/gentubedlg.h"

#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "atomdata/atomdata.h"
#include "kolmmfc/modutil.h"
#include "velrix/scienceui/browsercommon.h"

using namespace velrix;

namespace {

// Builds the dialog on a frame that is never shown, over settings the tests can change and
// inspect, with messages recorded instead of displayed. The dialog works on the fixture's settings
// object itself, so edits to it appear after TransferDataToWindow, and accepted values land in it.
class GenTubeDlgTest : public testing::Test {
protected:
  void SetUp() override {
    // Loaded before the dialog is built, because the anode list offers the elements of this
    // database.
    ASSERT_TRUE(atomdata::GetDBase().Load(VELRIX_ELAM_TEXT));
    previous_ = SetMessageHandler(
        [this](MessageKind, const std::string& text, const std::string&) { messages.push_back(text); });
    frame_ = new wxFrame(nullptr, wxID_ANY, "host");
    settings.description = "Rh 30 kV";
    settings.anode = "Rh";
    settings.filter = "Al1";
    settings.filterThickness = 0.0025;
    dialog_ = std::make_unique<GenTubeDlg>(frame_, settings);
  }
  void TearDown() override {
    // The dialog is owned here but is also a child of the frame. It has to go first, or the frame
    // would delete it as well.
    dialog_.reset();
    frame_->Destroy();
    SetMessageHandler(previous_);
  }
  wxString Text(int id) const { return dialog_->Edit(id)->GetValue(); }

  TubeGenSettings settings;
  std::unique_ptr<GenTubeDlg> dialog_;
  std::vector<std::string> messages;

private:
  wxFrame* frame_ = nullptr;
  MessageHandler previous_;
};

TEST_F(GenTubeDlgTest, ShowsTheSettings) {
  EXPECT_EQ(dialog_->GetTitle(), "Generate Tube Spectrum");
  EXPECT_EQ(dialog_->AnodeList()->GetCount(), atomdata::GetDBase().GetNumElements());
  EXPECT_EQ(dialog_->AnodeList()->GetStringSelection(), "Rh");
  EXPECT_EQ(Text(GenTubeDlg::IDC_DESCRIPTION), "Rh 30 kV");
  // SetUp leaves voltage and window thickness alone, so these two are the values a new
  // TubeGenSettings starts with.
  EXPECT_EQ(Text(GenTubeDlg::IDC_VOLTAGE), "30");
  EXPECT_EQ(Text(GenTubeDlg::IDC_BEWINDOW), "0.0001");
  EXPECT_EQ(Text(GenTubeDlg::IDC_FILTER_THICKNESS), "0.0025");
  EXPECT_TRUE(dialog_->Edit(GenTubeDlg::IDC_FILTER_THICKNESS)->IsEnabled());

  // An anode the database lacks shows the first element.
  settings.anode = "Zz";
  dialog_->TransferDataToWindow();
  EXPECT_EQ(dialog_->AnodeList()->GetSelection(), 0);
}

TEST_F(GenTubeDlgTest, FilterThicknessIsEnabledOnlyWithAFilter) {
  // The fixture starts with a filter, so the first empty text already switches the thickness off;
  // the next two switch it on and off again.
  for (const char* filter : {"", "Cu1Zn1", ""}) {
    dialog_->Edit(GenTubeDlg::IDC_FILTER)->SetValue(filter);  // sends the change
    EXPECT_EQ(dialog_->Edit(GenTubeDlg::IDC_FILTER_THICKNESS)->IsEnabled(), *filter != '\0') << filter;
  }
}

TEST_F(GenTubeDlgTest, PeriodicTableChoiceSelectsTheAnode) {
  // The rows share one dialog and build on each other. Fe is accepted and then stays: Cu is picked
  // but cancelled, and Qq is confirmed but is not in the list.
  const struct {
    bool ok;
    const char* picked;
    const char* shown;
  } cases[] = {{true, "Fe", "Fe"}, {false, "Cu", "Fe"}, {true, "Qq", "Fe"}};
  for (const auto& c : cases) {
    // The picker captures the current row by reference, so it is replaced again before the loop
    // moves on.
    PeriodicTablePicker previous = SetPeriodicTablePicker([&](wxWindow*, wxString& symbol) {
      symbol = c.picked;
      return c.ok;
    });
    dialog_->OnPeriodicTable();
    SetPeriodicTablePicker(previous);
    EXPECT_EQ(dialog_->AnodeList()->GetStringSelection(), c.shown) << c.picked;
  }
}

TEST_F(GenTubeDlgTest, GenerateStoresAcceptedValues) {
  dialog_->SelectAnode("W");
  // Blanks around a number are accepted. ChangeValue, unlike SetValue, sends no change event.
  dialog_->Edit(GenTubeDlg::IDC_VOLTAGE)->ChangeValue(" 45.5 ");
  // Zero is the lower end of the angle's range and is accepted, while the voltage refuses it.
  dialog_->Edit(GenTubeDlg::IDC_EANGLE)->ChangeValue("0");
  // The filter text is stored as typed, and a thickness that is no number does not stop Generate.
  dialog_->Edit(GenTubeDlg::IDC_FILTER)->ChangeValue("not checked");
  dialog_->Edit(GenTubeDlg::IDC_FILTER_THICKNESS)->ChangeValue("thick");
  ASSERT_TRUE(dialog_->Generate());
  EXPECT_EQ(dialog_->GetReturnCode(), wxID_OK);
  EXPECT_EQ(settings.anode, "W");
  EXPECT_DOUBLE_EQ(settings.voltage, 45.5);
  EXPECT_DOUBLE_EQ(settings.electronAngle, 0.0);
  EXPECT_EQ(settings.filter, "not checked");
  EXPECT_DOUBLE_EQ(settings.filterThickness, 0.0);  // no number reads as 0
  EXPECT_TRUE(messages.empty());
}

TEST_F(GenTubeDlgTest, GenerateRefusesNumbersOutOfTheirRanges) {
  const struct {
    int id;
    const char* text;
    const char* message;
  } cases[] = {
      {GenTubeDlg::IDC_VOLTAGE, "0", "Please enter a number between 1e-06 and 1000000."},
      {GenTubeDlg::IDC_CURRENT, "2e6", "Please enter a number between 1e-06 and 1000000."},
      {GenTubeDlg::IDC_STEP, "fine", "Please enter a number."},
      {GenTubeDlg::IDC_BEWINDOW, "-0.1", "Please enter a number between 0 and 1000000."},
      {GenTubeDlg::IDC_EANGLE, "361", "Please enter a number between 0 and 360."},
      {GenTubeDlg::IDC_XANGLE, "", "Please enter a number."},
  };
  // A copy, since settings is the object the dialog would write to.
  const TubeGenSettings before = settings;
  for (const auto& c : cases) {
    // Puts valid text back into the edit the previous row spoiled, so each row has a single bad
    // field. It also resets the anode to Rh, which is why W is selected afterwards.
    dialog_->TransferDataToWindow();
    dialog_->SelectAnode("W");
    dialog_->Edit(c.id)->ChangeValue(c.text);
    messages.clear();
    EXPECT_FALSE(dialog_->TransferDataFromWindow()) << c.id;
    ASSERT_EQ(messages.size(), 1u) << c.id;
    EXPECT_EQ(messages[0], c.message) << c.id;
    // Nothing is stored, not even the fields that were fine.
    EXPECT_EQ(settings.anode, before.anode) << c.id;
    EXPECT_DOUBLE_EQ(settings.voltage, before.voltage) << c.id;
  }
}

}  // namespace
