// The forms of a multi-layer calibration's name, its layers, its standards
// and its marked standard lines, over a host standing in for the tree.
#include "assay/calstore.h"
#include "layers/layerstore.h"
#include "layerforms_support.h"
#include "material/ui/formstrings.h"

using namespace layersui;
using layerformstest::kTube20;
using layerformstest::kTube40;
using layerformstest::LayerFormTest;

namespace {

// Reads the entries in the order the box shows them, so a comparison with an expected list checks
// order and count as well as wording. An empty box gives an empty vector.
std::vector<wxString> Items(const wxChoice* box) {
  std::vector<wxString> items;
  for (unsigned i = 0; i < box->GetCount(); ++i) items.push_back(box->GetString(i));
  return items;
}

// --- LayersCalView -----------------------------------------------------------------------------

TEST_F(LayerFormTest, TheCalibrationNameIsCheckedAndRenamesThroughTheHost) {
  // The test host refuses exactly the names in this set, so "Stored elsewhere" is refused as used
  // while the other typed names pass that check.
  layersHost.takenLayersNames = {"Stored elsewhere"};
  struct Case {
    const char* stored;  // the calibration's name before the save
    const char* typed;
    int refusal;  // 0: accepted
    bool renamed;
  } cases[] = {
      {"Plating", "", kIdsLayersNoName, false},
      {"Plating", "Stored elsewhere", kIdsLayersNameUsed, false},
      {"", "", kIdsLayersNoName, false},  // an unnamed calibration must get one
      {"Plating", "Plating", 0, false},
      {"Plating", "Gold plating", 0, true},
  };
  // The accepted rename changes cal.name through the host, and the counters and labels add up, so
  // each pass puts the stored name back and clears them before the form loads.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    cal.name = c.stored;
    layersHost.changes = layersHost.treeReloads = 0;
    layersHost.rootLabels.clear();
    auto* view = Open<LayersCalView>();
    EXPECT_EQ(view->GetTitle(), "Multi-Layer Calibration");
    EXPECT_EQ(view->GetTitleButton()->GetId(), IDC_LAYERS_TITLE);
    EXPECT_EQ(view->NameBox()->GetValue(), c.stored);
    view->NameBox()->ChangeValue(c.typed);
    EXPECT_EQ(view->UpdateData(true), c.refusal == 0);
    if (c.refusal != 0) {
      // The message carries the stored name as its caption, not the typed one; for the unnamed
      // calibration that caption is empty.
      ExpectRefusal(c.refusal, c.stored);
      EXPECT_TRUE(HasFocus(view->NameBox()));
      EXPECT_EQ(cal.name, c.stored);
    } else {
      EXPECT_TRUE(messages.empty());
    }
    // Accepted does not mean changed: typing "Plating" over "Plating" saves without a word to the
    // host. A real rename gives one change and one reload of the tree.
    EXPECT_EQ(layersHost.changes, c.renamed ? 1 : 0);
    EXPECT_EQ(layersHost.treeReloads, c.renamed ? 1 : 0);
    if (c.renamed) {
      // The test host copies the name handed to LayersChanged into cal, so this also holds when
      // the form itself leaves cal.name alone and just passes the new name on.
      EXPECT_EQ(cal.name, c.typed);
      EXPECT_EQ(layersHost.rootLabels, std::vector<std::string>{c.typed});
    }
  }
}

// --- LayerCalView --------------------------------------------------------------------------------

class LayerCalViewTest : public LayerFormTest {
protected:
  // The selection has to be in the host before Open, which loads the form at once from the layer
  // the host reports. An index of -1, or one past the last layer, makes the host answer with no
  // layer.
  LayerCalView* OpenLayer(int index) {
    layersHost.layer = index;
    return Open<LayerCalView>();
  }
};

TEST_F(LayerCalViewTest, LoadsTheLayerAndOffersStoredCalibrations) {
  // Stored before the form opens, because the list of calibrations is compared right after
  // loading. The exact list expected below also needs a store that holds nothing else.
  ASSERT_TRUE(assay::WriteCal(layerformstest::LayerCalibration("Thick gold", material::CalcThickness,
                                                               {{"Au", kTube40, 9.713}})));
  // "Fe" is an analyte of the nickel layer under this one, not of gold itself. It is the second of
  // Ni and Fe, so the selection cannot pass by merely falling on the first entry.
  cal.layers[0].thicknessAnalyte = "Fe";
  cal.layers[0].byAttenuation = true;
  LayerCalView* view = OpenLayer(0);
  EXPECT_EQ(view->GetTitle(), "Multi-Layer Calibration Layer");
  EXPECT_EQ(view->NameBox()->GetValue(), "Gold");
  EXPECT_EQ(Items(view->CalibrationBox()), (std::vector<wxString>{"Unchanged (Au cal)", "Thick gold"}));
  EXPECT_EQ(view->CalibrationBox()->GetSelection(), 0);
  EXPECT_EQ(Items(view->StandardsBox()), (std::vector<wxString>{"Calibration Standards", "Multi-Layer Standards"}));
  // The fixture sets no standard type, so this is the entry shown for a new layer: index 1, the
  // multi-layer standards.
  EXPECT_EQ(view->StandardsBox()->GetSelection(), 1);
  // The analytes of the layer below.
  EXPECT_EQ(Items(view->AttenuationBox()), (std::vector<wxString>{"Ni", "Fe"}));
  EXPECT_EQ(view->AttenuationBox()->GetStringSelection(), "Fe");
  EXPECT_TRUE(view->ByAttenuationBox()->GetValue());
  // IsThisEnabled reads the control's own state; IsEnabled would also answer false if a parent
  // window were disabled.
  EXPECT_TRUE(view->ByAttenuationBox()->IsThisEnabled());
  EXPECT_TRUE(view->AttenuationBox()->IsThisEnabled());
  EXPECT_TRUE(view->StandardsBox()->IsThisEnabled());
  Screenshot("layers_layer_form.png");
  // A visit changes nothing.
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(layersHost.changes, 0);
}

// Each row sets the two check boxes for a layer and gives the expected state of three groups: the
// attenuation box, the analyte choice with its label, and the standards choice with its label. The
// analyte choice needs attenuation both allowed and ticked.
TEST_F(LayerCalViewTest, EnabledStatesFollowFixedAndAttenuation) {
  struct Case {
    int layer;
    bool fixed, byAttenuation;
    bool attenuationEnabled, analyteEnabled, standardsEnabled;
  } cases[] = {
      {0, false, false, true, false, true},
      {0, false, true, true, true, true},
      {0, true, true, false, false, false},  // a fixed layer is not calibrated
      {2, false, false, false, false, true}, // the bottom layer has nothing below it
  };
  for (const Case& c : cases) {
    // Packs the inputs into one number for the failure trace: layer 2 with both boxes clear reads
    // 200, layer 0 with both ticked reads 11.
    SCOPED_TRACE(c.layer * 100 + c.fixed * 10 + c.byAttenuation);
    LayerCalView* view = OpenLayer(c.layer);
    view->FixedBox()->SetValue(c.fixed);
    view->ByAttenuationBox()->SetValue(c.byAttenuation);
    // Setting a check box from code sends no event, so the states are brought up to date by hand.
    view->EnableControls();
    EXPECT_EQ(view->ByAttenuationBox()->IsThisEnabled(), c.attenuationEnabled);
    EXPECT_EQ(view->AttenuationBox()->IsThisEnabled(), c.analyteEnabled);
    EXPECT_EQ(view->AttenuationLabel()->IsThisEnabled(), c.analyteEnabled);
    EXPECT_EQ(view->StandardsBox()->IsThisEnabled(), c.standardsEnabled);
    EXPECT_EQ(view->StandardsLabel()->IsThisEnabled(), c.standardsEnabled);
  }
  // A layer whose calibration computes no thickness cannot use attenuation.
  cal.layers[1].cal = layerformstest::LayerCalibration("Ni conc", material::CalcConcentrations, {{"Ni", kTube40, 7.478}});
  LayerCalView* view = OpenLayer(1);
  // Layer 1 still has copper below it, so the refusal comes from the calculation type alone: the
  // new calibration computes concentrations and no thickness.
  EXPECT_FALSE(view->CanUseAttenuation());
  EXPECT_FALSE(view->ByAttenuationBox()->IsThisEnabled());
}

// A flag and an analyte that have no meaning on the lowest layer, as after layers were rearranged,
// must not survive a save. The form shows them as cleared on loading, and the save then writes
// that state back.
TEST_F(LayerCalViewTest, TheBottomLayerLosesAStoredAttenuationFlag) {
  cal.layers[2].byAttenuation = true;
  cal.layers[2].thicknessAnalyte = "Ni";
  LayerCalView* view = OpenLayer(2);
  EXPECT_FALSE(view->ByAttenuationBox()->GetValue());
  EXPECT_FALSE(view->ByAttenuationBox()->IsThisEnabled());
  EXPECT_TRUE(view->AttenuationBox()->IsEmpty());
  ASSERT_TRUE(view->UpdateData(true));
  // The box is disabled here, yet the save clears the flag. This differs from a layer that is
  // merely fixed, whose attenuation settings are kept; DisabledControlsWriteNothing covers that
  // case.
  EXPECT_FALSE(cal.layers[2].byAttenuation);
  EXPECT_EQ(cal.layers[2].thicknessAnalyte, "");
  // Dropping the flag and the analyte together in one save counts as a single change.
  EXPECT_EQ(layersHost.changes, 1);
}

// The box offers Ni at 0 and Fe at 1. "N" is a mere prefix, "Nickel" is longer than the entry, and
// "ni" differs in case. wxChoice's own string search ignores case unless told otherwise, so a
// plain lookup would wrongly select Ni for "ni".
TEST_F(LayerCalViewTest, TheAttenuationAnalyteMatchesWholeNamesOnly) {
  struct Case {
    const char* stored;
    int selected;  // wxNOT_FOUND: none
  } cases[] = {{"Fe", 1}, {"Ni", 0}, {"N", wxNOT_FOUND}, {"ni", wxNOT_FOUND}, {"", wxNOT_FOUND}, {"Nickel", wxNOT_FOUND}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    cal.layers[0].byAttenuation = true;
    cal.layers[0].thicknessAnalyte = c.stored;
    layersHost.changes = 0;
    LayerCalView* view = OpenLayer(0);
    EXPECT_EQ(view->AttenuationBox()->GetSelection(), c.selected);
    // Saving without a choice leaves the layer as it was.
    ASSERT_TRUE(view->UpdateData(true));
    // A stored name that matches no entry is kept as it is: an empty selection means no choice was
    // made, not that the name should be erased.
    EXPECT_EQ(cal.layers[0].thicknessAnalyte, c.stored);
    EXPECT_EQ(layersHost.changes, 0);
  }
  // A choice is stored.
  LayerCalView* view = OpenLayer(0);
  // The loop ended with "Nickel" stored and nothing selected, so choosing entry 0 is a real change
  // to "Ni".
  view->AttenuationBox()->SetSelection(0);
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(cal.layers[0].thicknessAnalyte, "Ni");
  EXPECT_EQ(layersHost.changes, 1);
}

TEST_F(LayerCalViewTest, StandardsFromAnotherStoredCalibration) {
  // "Other" has a layer of this layer's calibration, "Unrelated" has none,
  // and this calibration itself is stored too: only "Other" is offered.
  layers::QntLayerCal other = layerformstest::MakePlating();
  other.name = "Other";
  // Copied after the rename and then stripped of its gold layer, the one layer that uses "Au cal".
  // Nickel and copper remain, so it is a valid stored calibration with nothing to offer to the
  // gold layer.
  layers::QntLayerCal unrelated = other;
  unrelated.name = "Unrelated";
  unrelated.RemoveLayer(0);
  for (const layers::QntLayerCal* c : {&other, &unrelated, &cal}) ASSERT_TRUE(layers::WriteQntLayerCal(*c));

  LayerCalView* view = OpenLayer(0);
  ASSERT_EQ(Items(view->StandardsBox()),
            (std::vector<wxString>{"Calibration Standards", "Multi-Layer Standards", "Other"}));
  // Index 2 is the first entry after the two fixed ones. Choosing it must set both the type and
  // the name of the calibration that supplies the standards.
  view->StandardsBox()->SetSelection(2);
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(cal.layers[0].standardType, layers::StoredMultiLayerCal);
  EXPECT_EQ(cal.layers[0].malName, "Other");
  EXPECT_EQ(layersHost.changes, 1);

  struct Case {
    const char* malName;
    int selected;
  } cases[] = {{"Other", 2}, {"OTHER", 2}, {"Oth", 1}, {"Gone", 1}, {"Unrelated", 1}};
  // The save above left the type at StoredMultiLayerCal, so just the name varies here. Case is
  // ignored, unlike for analytes, but a prefix is not enough. A name that is not stored, or is
  // stored without a matching layer, falls back to entry 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.malName);
    cal.layers[0].malName = c.malName;
    view = OpenLayer(0);
    EXPECT_EQ(view->StandardsBox()->GetSelection(), c.selected);
  }
  // Back to the calibration's own standards: the name goes.
  view->StandardsBox()->SetSelection(0);
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(cal.layers[0].standardType, layers::CalibrationStandards);
  EXPECT_EQ(cal.layers[0].malName, "");
}

TEST_F(LayerCalViewTest, DisabledControlsWriteNothing) {
  cal.layers[0].byAttenuation = true;
  cal.layers[0].thicknessAnalyte = "Fe";
  LayerCalView* view = OpenLayer(0);
  // Choices made, then "Fixed" disables them: only Fixed is stored.
  view->StandardsBox()->SetSelection(0);
  view->AttenuationBox()->SetSelection(0);
  view->ByAttenuationBox()->SetValue(false);
  view->FixedBox()->SetValue(true);
  // Called after the values are set, so the save meets controls that hold new choices but are
  // disabled.
  view->EnableControls();
  ASSERT_TRUE(view->UpdateData(true));
  const layers::LayerCal& layer = cal.layers[0];
  EXPECT_TRUE(layer.fixed);
  // The box was cleared, yet the stored flag stays true: a fixed layer's save passes over the
  // disabled controls instead of reading them. Unticking "Fixed" later therefore finds the earlier
  // settings still stored.
  EXPECT_TRUE(layer.byAttenuation);
  EXPECT_EQ(layer.thicknessAnalyte, "Fe");
  EXPECT_EQ(layer.standardType, layers::MultiLayerStandards);
  EXPECT_EQ(layersHost.changes, 1);
}

TEST_F(LayerCalViewTest, LayerNamesAreRefused) {
  struct Case {
    const char* typed;
    int refusal;
  } cases[] = {{"", kIdsLayerNoName}, {"Nickel", kIdsLayerNameUsed}, {"Gold", 0}, {"Gold flash", 0}};
  // The order of the cases matters: "Gold flash" renames the layer and has to come last, since the
  // earlier refusals expect "Gold" as caption and as the stored name. "Nickel" belongs to the
  // layer below, while a layer's own name may be typed again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    layersHost.changes = 0;
    layersHost.layerLabels.clear();
    LayerCalView* view = OpenLayer(0);
    view->NameBox()->ChangeValue(c.typed);
    EXPECT_EQ(view->UpdateData(true), c.refusal == 0);
    if (c.refusal) {
      ExpectRefusal(c.refusal, "Gold");
      EXPECT_TRUE(HasFocus(view->NameBox()));
      EXPECT_EQ(cal.layers[0].name, "Gold");
    }
  }
  // These checks see the last case alone, because the labels and the change count are cleared at
  // the start of each pass.
  EXPECT_EQ(cal.layers[0].name, "Gold flash");
  EXPECT_EQ(layersHost.layerLabels, std::vector<std::string>{"Gold flash"});
  EXPECT_EQ(layersHost.changes, 1);
}

TEST_F(LayerCalViewTest, AChosenCalibrationReplacesTheLayers) {
  ASSERT_TRUE(assay::WriteCal(layerformstest::LayerCalibration(
      "Gold alloy", material::CalcConcentrationsAndThickness, {{"Au", kTube40, 9.713}, {"Ag", kTube40, 22.16}})));
  // Needs no analytes: it is there to be listed when the form loads and to be gone from the store
  // when it is chosen.
  ASSERT_TRUE(assay::WriteCal(layerformstest::LayerCalibration("Vanishing", material::CalcThickness, {})));
  // Gives the standard's gold entry a concentration while it still has its single analyte, so the
  // replacement works on an entry already in use.
  cal.standards[0].layers[0].SetC(0, 99.0, 0.5);
  LayerCalView* view = OpenLayer(0);
  // Three entries: "Unchanged" and the two stored calibrations. The list is filled on loading, so
  // "Vanishing" stays selectable after its removal below.
  ASSERT_EQ(Items(view->CalibrationBox()).size(), 3u);

  // One that can no longer be read is reported, and the choice goes back.
  ASSERT_TRUE(assay::RemoveCal("Vanishing"));
  view->CalibrationBox()->SetStringSelection("Vanishing");
  // SetStringSelection sends no selection event, so the handler that reads the chosen calibration
  // is called directly.
  view->OnSelchangeCalibration();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].text.StartsWith("The calibration \"Vanishing\" cannot be read."));
  messages.clear();
  EXPECT_EQ(view->CalibrationBox()->GetSelection(), 0);
  // Chosen is what a save would put into the layer. After a failed read it has to be the layer's
  // own calibration again, in step with the selection.
  EXPECT_EQ(view->Chosen().name, "Au cal");

  view->CalibrationBox()->SetStringSelection("Gold alloy");
  view->OnSelchangeCalibration();
  EXPECT_EQ(view->Chosen().name, "Gold alloy");
  // Back to "Unchanged" and on again: the chosen one is read each time.
  view->CalibrationBox()->SetSelection(0);
  view->OnSelchangeCalibration();
  EXPECT_EQ(view->Chosen().name, "Au cal");
  view->CalibrationBox()->SetStringSelection("Gold alloy");
  view->OnSelchangeCalibration();
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(cal.layers[0].cal.name, "Gold alloy");
  EXPECT_EQ(cal.layers[0].cal.GetNAnalytes(), 2u);
  // The standards' entries of the layer follow its new analytes.
  EXPECT_EQ(cal.standards[0].layers[0].GetNAnalytes(), 2u);
  // "Gold alloy" was picked twice but the host hears of it once: choosing alone reports nothing,
  // the save does.
  EXPECT_EQ(layersHost.materialRootLabels, std::vector<std::string>{"Gold alloy"});
  EXPECT_EQ(layersHost.changes, 1);
  // The layer's name is separate from its calibration's name and outlives the replacement.
  EXPECT_EQ(cal.layers[0].name, "Gold");
}

TEST_F(LayerCalViewTest, WithoutALayerTheFormOffersNothing) {
  LayerCalView* view = OpenLayer(-1);
  // The two fixed kinds of standards are listed even without a layer, whereas the calibration box
  // lacks even its "Unchanged" entry, which would need a layer's calibration to name.
  EXPECT_EQ(Items(view->StandardsBox()), (std::vector<wxString>{"Calibration Standards", "Multi-Layer Standards"}));
  EXPECT_TRUE(view->CalibrationBox()->IsEmpty());
  for (wxWindow* w : std::initializer_list<wxWindow*>{view->NameBox(), view->CalibrationBox(), view->FixedBox(),
                                                      view->StandardsBox(), view->ByAttenuationBox()})
    EXPECT_FALSE(w->IsThisEnabled());
  // With no layer to write to, the save succeeds instead of refusing a missing name, and the host
  // is told of no change.
  EXPECT_TRUE(view->UpdateData(true));
  EXPECT_EQ(layersHost.changes, 0);
}

// --- LayerStdCalView -------------------------------------------------------------------------------

TEST_F(LayerFormTest, StandardNamesAreCheckedAgainstEveryStandard) {
  // A standard of a layer's own calibration counts as well.
  cal.layers[1].cal.GetCalStandard(static_cast<unsigned>(cal.layers[1].cal.AddStandard())).name = "Ni foil";
  layersHost.standard = 0;
  struct Case {
    const char* typed;
    int refusal;
  } cases[] = {{"", kIdsStandardNoName}, {"Std B", kIdsStandardNameUsed}, {"Ni foil", kIdsStandardNameUsed},
               {"Std A", 0},         {"Reference 1", 0}};
  // The host passes the name check on to the calibration, so the real lookup runs here. "Std A" is
  // accepted although the calibration holds it, because it is the selected standard's own name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto* view = Open<LayerStdCalView>();
    EXPECT_EQ(view->GetTitle(), "Multi-Layer Standard");
    EXPECT_EQ(view->NameBox()->GetValue(), "Std A");
    view->NameBox()->ChangeValue(c.typed);
    EXPECT_EQ(view->UpdateData(true), c.refusal == 0);
    if (c.refusal) {
      ExpectRefusal(c.refusal, "Std A");
      EXPECT_TRUE(HasFocus(view->NameBox()));
    }
    // The counter is not reset between passes: it must stay at 0 until the last case, and the
    // total of 1 after the loop then covers all five saves.
    if (std::string(c.typed) != "Reference 1") {
      EXPECT_EQ(layersHost.changes, 0);
    }
  }
  EXPECT_EQ(cal.standards[0].name, "Reference 1");
  EXPECT_EQ(layersHost.selectedLabels, std::vector<std::string>{"Reference 1"});
  EXPECT_EQ(layersHost.changes, 1);
}

// --- LayerStdsCalView ----------------------------------------------------------------------------

class LayerStdsViewTest : public LayerFormTest {
protected:
  static wxString Row(LayerStdsCalView* view, long item) {
    return view->LineList()->GetItemText(item, 0) + " " + view->LineList()->GetItemText(item, 1);
  }
  static std::pair<unsigned, unsigned> Selected(LayerStdsCalView* view) {
    const long item = view->GetLineSel();
    if (item < 0) return {~0u, ~0u};
    const unsigned data = static_cast<unsigned>(view->LineList()->GetItemData(item));
    return {LayerStdsCalView::GetSetNum(data), LayerStdsCalView::GetLineNum(data)};
  }
  // Selects by set and line rather than by row, as rows shift when lines are added or moved. The
  // buttons are refreshed directly, without relying on a selection event from the list.
  static void Pick(LayerStdsCalView* view, unsigned set, unsigned line) {
    view->SelectItem(set, line);
    view->EnableButtons();
  }
  // "Edit Marked Line" answers OK after edit.
  void AnswerEditPk(std::function<void(assay::ui::EditPkDlg&)> edit) {
    // The action runs later, when the form shows its dialog, so it holds its own copy of edit. The
    // controls are loaded first, so edit sees the line's values and is not overwritten by them. A
    // dialog of another type makes the reference cast throw. The action stays in place until it is
    // replaced.
    dialogAction = [edit](wxDialog& dialog) {
      auto& pk = dynamic_cast<assay::ui::EditPkDlg&>(dialog);
      pk.TransferDataToWindow();
      edit(pk);
      return assay::ui::EndDialogAs(pk, wxID_OK);
    };
  }
  // Looks in the stored calibration, not in the form's working copy, which is how the tests tell a
  // pending edit from a saved one. The set must exist: a missing one has a negative number, and
  // the cast would turn that into a huge index.
  const layers::LayerStandardLines& Set(const char* name) const {
    return cal.lineSets[static_cast<size_t>(cal.GetLineSetNum(name))];
  }
};

TEST_F(LayerStdsViewTest, ListsTheLastLineSetFirst) {
  auto* view = Open<LayerStdsCalView>();
  EXPECT_EQ(view->GetTitle(), "Multi-Layer Calibration");
  EXPECT_EQ(view->LineList()->GetColumnCount(), 2);
  wxListItem column;
  // GetColumn fills in just the fields named by the mask, so without it the text could come back
  // empty.
  column.SetMask(wxLIST_MASK_TEXT);
  view->LineList()->GetColumn(0, column);
  EXPECT_EQ(column.GetText(), "Energy (keV)");
  view->LineList()->GetColumn(1, column);
  EXPECT_EQ(column.GetText(), "Acq. Template");
  ASSERT_EQ(view->LineList()->GetItemCount(), 4);
  const std::pair<wxString, long> rows[] = {{"8.639 Tube 20kV", 65536 * 1 + 0},
                                            {"7.478 Tube 40kV", 0},
                                            {"8.048 Tube 40kV", 1},
                                            {"9.713 Tube 40kV", 2}};
  for (long i = 0; i < 4; ++i) {
    EXPECT_EQ(Row(view, i), rows[i].first);
    EXPECT_EQ(static_cast<long>(view->LineList()->GetItemData(i)), rows[i].second);
  }
  EXPECT_EQ(view->NameBox()->GetValue(), "Plating");
  EXPECT_TRUE(view->AddButton()->IsEnabled());
  EXPECT_FALSE(view->EditButton()->IsEnabled());
  EXPECT_FALSE(view->RemoveButton()->IsEnabled());
  Pick(view, 0, 1);
  EXPECT_TRUE(view->EditButton()->IsEnabled());
  EXPECT_TRUE(view->RemoveButton()->IsEnabled());
  Screenshot("layers_standard_lines_form.png");
  // Without layers nothing can be added.
  cal = layers::QntLayerCal();
  // The calibration was replaced in place, so the host's pointer to it still holds and a reload is
  // enough to show the empty one.
  view->UpdateData(false);
  EXPECT_FALSE(view->AddButton()->IsEnabled());
}

TEST_F(LayerStdsViewTest, AVisitKeepsTheSettingsExactly) {
  cal.fitSettings.profile = 2;
  // Has more digits than the box shows. Reading "0.123457" back on a save would shift the setting,
  // so untouched text must leave the stored number alone.
  cal.fitSettings.peakFitWidth = 0.123456789;
  cal.fitSettings.holdConstantPeakWidth = false;
  const assay::QNTProfileFitSettings before = cal.fitSettings;
  auto* view = Open<LayerStdsCalView>();
  EXPECT_EQ(view->FitWidthBox()->GetValue(), "0.123457");
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_TRUE(cal.fitSettings == before);
  EXPECT_EQ(layersHost.changes, 0);
  // A new fit width changes that alone: the profile is kept.
  view->FitWidthBox()->ChangeValue("0.5");
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(cal.fitSettings.peakFitWidth, 0.5);
  EXPECT_EQ(cal.fitSettings.profile, 2);
  EXPECT_FALSE(cal.fitSettings.holdConstantPeakWidth);
  EXPECT_EQ(cal.fitSettings.maxChiSquared, before.maxChiSquared);
  EXPECT_EQ(layersHost.changes, 1);
}

// Each row has one bad field, so the focus tells which check refused. The fit width is tried below
// and above its range with 0 and 101. An empty chi-squared gets the range message, while "abc"
// gets the one about numbers.
TEST_F(LayerStdsViewTest, SettingsOutsideTheirRangeOrNoNumbersAreRefused) {
  struct Case {
    const char *fitWidth, *chiSq;
    wxString message;
    bool fitWidthFocused;
  } cases[] = {
      {"abc", "1e-5", "Please enter a number.", true},
      {"0", "1e-5", "Please enter a number between 1e-06 and 100.", true},
      {"101", "1e-5", "Please enter a number between 1e-06 and 100.", true},
      {"3", "2", "Please enter a number between 1e-09 and 1.", false},
      {"3", "", "Please enter a number between 1e-09 and 1.", false},
  };
  const assay::QNTProfileFitSettings before = cal.fitSettings;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fitWidth + std::string(" ") + c.chiSq);
    auto* view = Open<LayerStdsCalView>();
    view->FitWidthBox()->ChangeValue(c.fitWidth);
    view->ChiSquaredBox()->ChangeValue(c.chiSq);
    EXPECT_FALSE(view->UpdateData(true));
    ExpectMessage(c.message, "Plating");
    EXPECT_TRUE(HasFocus(c.fitWidthFocused ? view->FitWidthBox() : view->ChiSquaredBox()));
  }
  EXPECT_TRUE(cal.fitSettings == before);
  EXPECT_EQ(layersHost.changes, 0);
  // The name is checked as the calibration form checks it.
  auto* view = Open<LayerStdsCalView>();
  view->NameBox()->ChangeValue("");
  EXPECT_FALSE(view->UpdateData(true));
  ExpectRefusal(kIdsLayersNoName, "Plating");
  // The same form goes on after the refusal, and the one rename and one reload expected below show
  // that the refused save reported nothing.
  view->NameBox()->ChangeValue("Gold over nickel");
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(layersHost.renames, std::vector<std::string>{"Gold over nickel"});
  EXPECT_EQ(layersHost.treeReloads, 1);
}

TEST_F(LayerStdsViewTest, AddEditAndRemoveReachTheCalibrationOnSave) {
  auto* view = Open<LayerStdsCalView>();
  // Add: the dialog offers every layer's templates and analyte elements.
  AnswerEditPk([](assay::ui::EditPkDlg& pk) {
    // Each template is listed once although several analytes share it, and the elements follow the
    // layers from top to bottom after "None".
    EXPECT_EQ(Items(pk.TemplateBox()), (std::vector<wxString>{kTube40, kTube20}));
    EXPECT_EQ(Items(pk.ElementBox()), (std::vector<wxString>{"None", "Au", "Ni", "Fe", "Cu", "Zn"}));
    pk.TemplateBox()->SetStringSelection(kTube20);
    pk.ElementBox()->SetStringSelection("Zn");
    pk.LoadLines();
    pk.PeakBox()->ChangeValue("9.572");
  });
  view->OnAdd();
  // In the 20 kV set 9.572 sorts after 8.639, so the new line is number 1 of set 1 and is left
  // selected.
  EXPECT_EQ(Selected(view), std::make_pair(1u, 1u));
  EXPECT_EQ(Row(view, view->GetLineSel()), "9.572 Tube 20kV");
  EXPECT_EQ(Set(kTube20).GetNLines(), 1u);  // nothing stored yet

  // Edit of the element alone is kept.
  Pick(view, 0, 0);  // Ni at 7.478
  AnswerEditPk([](assay::ui::EditPkDlg& pk) {
    EXPECT_EQ(pk.TemplateBox()->GetStringSelection(), kTube40);
    EXPECT_EQ(pk.ElementBox()->GetStringSelection(), "Ni");
    pk.ElementBox()->SetStringSelection("Fe");
  });
  view->OnEdit();
  // Neither energy nor template changed, so the line keeps its place and its selection.
  EXPECT_EQ(Selected(view), std::make_pair(0u, 0u));
  EXPECT_EQ(view->Working().lineSets[0].GetLine(0).GetElement(), "Fe");

  // Edit moving Cu to the other template.
  Pick(view, 0, 1);
  AnswerEditPk([](assay::ui::EditPkDlg& pk) { pk.TemplateBox()->SetStringSelection(kTube20); });
  view->OnEdit();
  EXPECT_EQ(Selected(view), std::make_pair(1u, 0u));  // 8.048 before 8.639
  EXPECT_EQ(view->Working().lineSets[0].GetNLines(), 2u);

  // An edit to no energy is refused and the line kept.
  Pick(view, 0, 1);  // Au
  AnswerEditPk([](assay::ui::EditPkDlg& pk) { pk.PeakBox()->ChangeValue("0"); });
  view->OnEdit();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "A marked line needs a peak energy above 0 keV.");
  messages.clear();
  EXPECT_EQ(view->Working().lineSets[0].GetLine(1).energy, 9.713);

  // A cancelled dialog changes nothing.
  dialogAction = nullptr;
  view->OnEdit();
  EXPECT_EQ(view->Working().lineSets[0].GetNLines(), 2u);

  // Remove the middle of three: the line that took its place is selected.
  Pick(view, 1, 1);
  view->OnRemove();
  EXPECT_EQ(Selected(view), std::make_pair(1u, 1u));
  EXPECT_EQ(view->Working().lineSets[1].GetLine(1).energy, 9.572);

  // Until the save, the add, edits and removal live in the working copy alone; the save then
  // reports them all as one change.
  EXPECT_EQ(layersHost.changes, 0);
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(layersHost.changes, 1);
  ASSERT_EQ(Set(kTube40).GetNLines(), 2u);
  EXPECT_EQ(Set(kTube40).GetLine(0).GetElement(), "Fe");
  EXPECT_EQ(Set(kTube40).GetLine(1).GetElement(), "Au");
  ASSERT_EQ(Set(kTube20).GetNLines(), 2u);
  EXPECT_EQ(Set(kTube20).GetLine(0).GetElement(), "Cu");
  EXPECT_EQ(Set(kTube20).GetLine(1).GetElement(), "Zn");
  // The standards' spectra of each template carry its lines again.
  for (const layers::LayerStandardCal& s : cal.standards)
    for (const char* t : {kTube40, kTube20})
      EXPECT_EQ(s.spectra[static_cast<size_t>(s.GetSpectrumNum(t))].spectrum.markedPks.GetNumPks(), 2u) << t;
}

TEST_F(LayerStdsViewTest, ALineForATemplateWithoutSetMakesItsSet) {
  // A layer holds a template the calibration has no line set of yet.
  cal.lineSets.erase(cal.lineSets.begin() + cal.GetLineSetNum(kTube20));
  auto* view = Open<LayerStdsCalView>();
  // The three lines of the 40 kV set remain; the Zn line went with its set.
  ASSERT_EQ(view->LineList()->GetItemCount(), 3);
  AnswerEditPk([](assay::ui::EditPkDlg& pk) {
    pk.TemplateBox()->SetStringSelection(kTube20);
    pk.ElementBox()->SetStringSelection("Zn");
    pk.PeakBox()->ChangeValue("8.639");
  });
  view->OnAdd();
  EXPECT_EQ(Selected(view), std::make_pair(1u, 0u));
  ASSERT_TRUE(view->UpdateData(true));
  // Guards the lookup on the next line, which must not be made with the negative number of a
  // missing set.
  ASSERT_GE(cal.GetLineSetNum(kTube20), 0);
  EXPECT_EQ(Set(kTube20).GetNLines(), 1u);
  EXPECT_EQ(layersHost.changes, 1);
}

// --- the table of forms ---------------------------------------------------------------------------

TEST_F(LayerFormTest, TheRegisteredPanesMakeTheirForms) {
  LayersFormClasses classes;
  RegisterLayerCalForms(classes);
  const std::pair<wxClassInfo*, wxString> panes[] = {
      {classes.calibrationName, "Multi-Layer Calibration"},   {classes.layer, "Multi-Layer Calibration Layer"},
      {classes.standard, "Multi-Layer Standard"},             {classes.standardLines, "Multi-Layer Calibration"},
      {classes.standardLayer, "Multi-Layer Standard Layer"},
  };
  for (const auto& [info, title] : panes) {
    ASSERT_NE(info, nullptr);
    SCOPED_TRACE(info->GetClassName());
    // The class info builds the pane through its default constructor, and CreateForm does the rest
    // in a second step. The cast gives null if the registered class is not a form pane.
    auto* pane = dynamic_cast<LayersFormPane*>(info->CreateObject());
    ASSERT_NE(pane, nullptr);
    // Created without a host, so each form also has to load, show its title and save when there is
    // no calibration to ask for.
    ASSERT_TRUE(pane->CreateForm(frame, wxID_ANY, nullptr));
    EXPECT_EQ(pane->GetHost(), nullptr);
    EXPECT_EQ(pane->GetView()->GetTitle(), title);
    EXPECT_TRUE(pane->UpdateData(true));
    // The pane is a child window of the frame, so it is closed through Destroy rather than delete.
    pane->Destroy();
  }
  ASSERT_NE(classes.standardSpectrum, nullptr);
  // This pane is checked by its class alone and is not created here.
  EXPECT_TRUE(classes.standardSpectrum->IsKindOf(CLASSINFO(assay::ui::CalSpectrumPane)));
  EXPECT_EQ(classes.standardsPlot, nullptr);  // not this file's
}

}  // namespace
