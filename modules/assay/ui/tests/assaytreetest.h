// What the tree tests share: the module's document templates on a main
// window of their own, a store of the test's own (its user and
// configuration folder), the boxes the trees show answered by the test, and
// helpers to walk the tree.
#pragma once

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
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
#include "assayui/markedlines.h"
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
  // The form beside the tree, of the pane class given; null for another.
  template <class Pane>
  static auto* Form(assayui::CalTreeView& view) {
    auto* pane = FormAs<Pane>(view);
    return pane ? pane->GetForm() : nullptr;
  }
  // An entry of a list control selected as the user selects it: the entry
  // set and the event the control sends.
  template <class Control>
  static void SelectAsUser(Control* box, wxEventType type, int n) {
    box->SetSelection(n);
    wxCommandEvent event(type, box->GetId());
    event.SetEventObject(box);
    event.SetInt(n);
    box->GetEventHandler()->ProcessEvent(event);
    Settle();
  }
  static void Choose(wxChoice* box, const wxString& text) {
    const int n = box->FindString(text, true);
    ASSERT_NE(n, wxNOT_FOUND) << text;
    SelectAsUser(box, wxEVT_CHOICE, n);
  }
  // A button pressed: the event it sends.
  static void Click(wxButton* button) {
    ASSERT_TRUE(button->IsEnabled());
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
    Settle();
  }
  // How the user fills the marked-line dialog: the template, the element
  // (none for " ") and the peak energy, then OK.
  static assay::ui::DialogRunner EnterLine(const std::string& templ, const assay::TemplateLineStruct& line) {
    return [templ, line](wxDialog& dialog) {
      auto* edit = dynamic_cast<assay::ui::EditPkDlg*>(&dialog);
      if (!edit) return assay::ui::EndDialogAs(dialog, wxID_CANCEL);
      edit->TransferDataToWindow();
      EXPECT_TRUE(edit->TemplateBox()->SetStringSelection(wxString::FromUTF8(templ))) << templ;
      EXPECT_TRUE(edit->ElementBox()->SetStringSelection(wxString::FromUTF8(line.GetElement())) ||
                  line.GetElement() == " ")
          << line.GetElement();
      edit->PeakBox()->ChangeValue(wxString::Format("%.4f", line.energy));
      edit->LoadLines();
      return assay::ui::EndDialogAs(dialog, wxID_OK);
    };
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
