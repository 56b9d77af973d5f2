// A calibration in a material frame, as the quantification module shows it:
// the calibration's tree with its analytes, standards, the reduction item and
// one acquisition template's source, optics and detector items, each of
// which places its form beside the tree.
#pragma once

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/docmdi.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/calfixtures.h"
#include "formtest.h"
#include "kolmmfc/ui/docframework.h"
#include "material/ui/formpanes.h"
#include "material/ui/materialframe.h"
#include "material/ui/materialtree.h"
#include "velrix/detector.h"
#include "velrix/optics.h"
#include "velrix/source.h"

namespace caltreetest {

class CalDoc : public MyDoc {
public:
  int GetKey(const wxView&) const override { return 0; }
  void SetKey(wxView&, int) const override {}
  DBaseDataStruct* GetBaseData() override { return nullptr; }
  calfixtures::TestCal cal;
  velrix::SourceStruct source;
  velrix::OpticsStruct optics;
  velrix::DetectorStruct detector;

protected:
  DBaseDataStruct* GetTempData() override { return nullptr; }
  wxDECLARE_DYNAMIC_CLASS(CalDoc);
};

// The labels of the calibration's own items below the root.
inline const char* const kReductionItem = "Reduction";
inline const char* const kSourceItem = "Source";
inline const char* const kOpticsItem = "Optics";
inline const char* const kDetectorItem = "Detector";

class CalTreeView : public material::ui::BaseMatlTreeView {
public:
  bool OnCreate(wxDocument* doc, long flags) override;
  material::BaseMaterial* GetMatl() const override { return &Doc()->cal; }
  material::BaseMaterialCal* GetBaseCalMatl() const override { return &Doc()->cal; }
  bool CanUseMaterialName(const char*) const override { return true; }
  velrix::SourceStruct* GetSource() override { return &Doc()->source; }
  velrix::OpticsStruct* GetOptics() override { return &Doc()->optics; }
  velrix::DetectorStruct* GetDetector() override { return &Doc()->detector; }
  void SetSource(const velrix::SourceStruct& s) override { Doc()->source = s; }
  void SetOptics(const velrix::OpticsStruct& o) override { Doc()->optics = o; }
  void SetDetector(const velrix::DetectorStruct& d) override { Doc()->detector = d; }
  void MatlChanged(const char*, material::ui::MatlForm*) override {
    ++changes;
    Doc()->Modify(true);
  }
  void BuildTree() override;
  void AppendStandard(const material::BaseMaterial&, unsigned, const wxTreeItemId&) override {}
  void ShowMessage(const wxString& text, const wxString&) override { messages.push_back(text.utf8_string()); }
  void SetComplete(bool, bool, const char*) override {}

  // The form of the selected item.
  void ShowForm();
  wxTreeItemId Item(const char* label) const { return FindSubItem(GetRootItem(), label); }
  CalDoc* Doc() const { return static_cast<CalDoc*>(GetDocument()); }

  material::ui::MatlFrame* frame = nullptr;
  int changes = 0;
  std::vector<std::string> messages;
  wxDECLARE_DYNAMIC_CLASS(CalTreeView);
};

void Settle();

// Five analytes' calibration in a frame; derived fixtures fill the
// calibration in FillCalibration before the tree is built.
class CalTreeFixture : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  virtual void FillCalibration(calfixtures::TestCal& cal);

  wxTreeCtrl& Tree() { return *view->GetTreeCtrl(); }
  wxTreeItemId Child(const wxTreeItemId& folder, int n);
  void Select(const wxTreeItemId& item) {
    Tree().SelectItem(item);
    Settle();
  }
  template <class Pane>
  Pane* FormAs() {
    return dynamic_cast<Pane*>(view->frame->GetForm());
  }
  // Leaves the form's item (the form stores); false when it refused.
  bool Leave() {
    const wxTreeItemId before = Tree().GetSelection();
    Select(view->GetRootItem());
    return Tree().GetSelection() != before;
  }
  bool PollUntilHandled();

  material::ui::FormMessageSink previousSink;
  std::vector<std::string> refusals;
  MyDocManager* manager = nullptr;
  wxDocMDIParentFrame* parent = nullptr;
  wxWindow* previousTop = nullptr;
  CalDoc* doc = nullptr;
  CalTreeView* view = nullptr;
};

}  // namespace caltreetest
