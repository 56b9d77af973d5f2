// What the tree tests share: the module's document templates on a main
// window of their own, a store of the test's own (its user and
// configuration folder), the boxes the trees show answered by the test, and
// helpers to walk the tree.
#pragma once

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/docmdi.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/caltest_support.h"
#include "assay/calstore.h"
#include "assayui/assayresources.h"
#include "assayui/assaywindows.h"
#include "assayui/caldocs.h"
#include "assayui/calframes.h"
#include "assayui/formfactory.h"
#include "assayui/caltree.h"
#include "assayui/qnttree.h"
#include "kolmmfc/ui/docframework.h"
#include "material/clipboard.h"
#include "material/ui/formpanes.h"
#include "velrixeds/ui/edstemplate.h"

namespace assaytreetest {

inline void Settle() {
  for (int i = 0; i < 5; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
  }
}

struct Box {
  std::string text, caption;
  long style = 0;
};

class TreeFixture : public assaytest::CalTest {
protected:
  void SetUp() override {
    CalTest::SetUp();
    assayui::InstallWindowResources();
    assayui::CalTreeView::SetMessageAsker([this](const wxString& text, const wxString& caption, long style) {
      boxes.push_back({text.utf8_string(), caption.utf8_string(), style});
      return (style & wxYES_NO) ? (answerYes ? wxYES : wxNO) : (answerCancel ? wxCANCEL : wxOK);
    });
    manager = new MyDocManager();
    const auto make = [this](int id, wxClassInfo* doc, wxClassInfo* frame, wxClassInfo* view) {
      return new velrixeds::VelrixEDSTemplate(manager, static_cast<unsigned>(id),
                                              velrixeds::ParseDocString(assayui::AssayUiText(id)), doc, frame, view);
    };
    make(assayui::kIdrCalDocument, wxCLASSINFO(assayui::CalDoc), wxCLASSINFO(assayui::CalFrame),
         wxCLASSINFO(assayui::CalTreeView));
    make(assayui::kIdrQntDocument, wxCLASSINFO(assayui::QntDoc), wxCLASSINFO(assayui::QntFrame),
         wxCLASSINFO(assayui::QntTreeView));
    parent = new wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "Velrix", wxPoint(0, 0), wxSize(1280, 900));
    previousTop = wxTheApp->GetTopWindow();
    wxTheApp->SetTopWindow(parent);
    parent->Show();
    Settle();
  }

  void TearDown() override {
    for (wxDocument* doc : manager->GetDocumentsVector()) {
      if (assayui::CalTreeView* tree = assayui::FindCalTreeView(doc))
        for (int i = 0; tree->IsAnalysing() && i < 20000; ++i) {
          tree->SetAbort();
          tree->HandleThread();
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      // The forms are not asked to store again: nothing is saved.
      if (auto* cal = dynamic_cast<assayui::CalDoc*>(doc); cal && cal->GetMatlFrame())
        cal->GetMatlFrame()->SetForm(assayui::EmptyFormClass());
      if (auto* qnt = dynamic_cast<assayui::QntDoc*>(doc))
        if (assayui::CalTreeView* tree = assayui::FindCalTreeView(qnt); tree && tree->GetMatlFrame())
          tree->GetMatlFrame()->SetForm(assayui::EmptyFormClass());
      doc->Modify(false);
    }
    assayui::CloseCalsMatlDoc(true);
    manager->CloseDocuments(true);
    Settle();
    wxTheApp->SetTopWindow(previousTop);
    parent->Destroy();
    Settle();
    delete manager;
    assayui::CalTreeView::SetMessageAsker({});
    CalTest::TearDown();
  }

  static wxTreeItemId Child(const wxTreeCtrl& tree, const wxTreeItemId& parent, int n) {
    wxTreeItemIdValue cookie;
    wxTreeItemId c = tree.GetFirstChild(parent, cookie);
    while (n-- > 0 && c.IsOk()) c = tree.GetNextChild(parent, cookie);
    return c;
  }
  static std::vector<std::string> Labels(const wxTreeCtrl& tree, const wxTreeItemId& parent) {
    std::vector<std::string> out;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree.GetFirstChild(parent, cookie); c.IsOk(); c = tree.GetNextChild(parent, cookie))
      out.push_back(tree.GetItemText(c).utf8_string());
    return out;
  }
  static void Select(wxTreeCtrl& tree, const wxTreeItemId& item) {
    tree.SelectItem(item);
    Settle();
  }
  template <class Pane>
  static Pane* FormAs(assayui::CalTreeView& view) {
    return view.GetMatlFrame() ? dynamic_cast<Pane*>(view.GetMatlFrame()->GetForm()) : nullptr;
  }
  // Polls the view's command until its end was handled.
  static bool PollUntilHandled(assayui::CalTreeView& view) {
    for (int i = 0; i < 60000; ++i) {
      if (view.HandleThread()) return true;
      wxTheApp->ProcessPendingEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Stores a calibration of an iron, a copper and a zinc analyte measured
  // with the templates named, one standard per standards entry.
  static assay::MaterialCal MakeCal(const std::string& name, const std::vector<std::string>& templates,
                                    const std::vector<std::string>& standards) {
    assay::MaterialCal cal;
    cal.name = name;
    const char* elements[] = {"Fe", "Cu", "Zn", "Ni", "Cr", "Ti", "Ca"};
    for (size_t i = 0; i < templates.size(); ++i)
      cal.InsertAnalyte(cal.GetNAnalytes(),
                        assaytest::MakeAnalyte(elements[i % 7] + (i >= 7 ? std::to_string(i) : std::string()),
                                               templates[i], 6.4 + 0.1 * static_cast<double>(i)));
    for (const std::string& s : standards) {
      const int k = cal.AddStandard();
      cal.GetStandard(static_cast<unsigned>(k)).name = s;
    }
    return cal;
  }

  MyDocManager* manager = nullptr;
  wxDocMDIParentFrame* parent = nullptr;
  wxWindow* previousTop = nullptr;
  std::vector<Box> boxes;
  bool answerYes = true;
  bool answerCancel = false;
};

}  // namespace assaytreetest
