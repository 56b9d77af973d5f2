// What the quantification form tests share: a host standing in for the
// calibration and result trees, the refusals, questions and dialogs the
// forms show, a database of a few elements with their K lines, and a frame
// to build the forms on.
#pragma once

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "../../tests/caltest_support.h"
#include "assayui/resultforms.h"
#include "atomdata/atomdata.h"

namespace assayformtest {

class TestCalHost : public assay::ui::CalFormHost {
public:
  assay::MaterialCal* cal = nullptr;
  material::ui::MaterialFolder folder = material::ui::MaterialFolder::None;
  int position = -1;
  bool quant = false;
  assay::TemplateStruct* templ = nullptr;
  assay::QntSampleStruct* sample = nullptr;
  assay::QntSamples* samples = nullptr;
  std::vector<std::string> selectedLabels;
  int changes = 0;
  std::vector<std::string> renames;

  assay::MaterialCal* GetCalMatl() override { return cal; }
  material::ui::MaterialFolder GetSelectedFolder() const override { return folder; }
  int GetSelectedPosition() const override { return position; }
  void SetSelectedLabel(const std::string& label) override { selectedLabels.push_back(label); }
  void SetRootLabel(const std::string&) override {}
  bool CanUseMaterialName(const std::string&) override { return true; }
  void MatlChanged(const std::string*, wxWindow*) override { ++changes; }
  bool IsQuant() const override { return quant; }
  assay::TemplateStruct* GetAcqTemplate() override { return templ; }
  assay::QntSampleStruct* GetCurrentSample() override { return sample; }
  assay::QntSamples* GetSamples() override { return samples; }
  // Selects the analyte at p (analyteform tests).
  void Select(int p) {
    folder = material::ui::MaterialFolder::Analytes;
    position = p;
  }
  void SampleChanged(const std::string& newName, wxWindow*) override {
    renames.push_back(newName);
    if (sample) sample->name = newName;
    ++changes;
  }
};

struct Message {
  wxString text, caption;
};

// K lines of a few elements (keV), strong enough for the strongest-line
// search: Ka1, Ka2, Kb1.
inline void LoadElementsWithLines() {
  auto db = std::make_shared<atomdata::DBaseV500>();
  struct E {
    const char* symbol;
    int z;
    double ka1, ka2, kb1, edge;
  };
  const E elements[] = {{"Cr", 24, 5.4147, 5.4055, 5.9467, 5.989},
                        {"Fe", 26, 6.4039, 6.3908, 7.0580, 7.112},
                        {"Ni", 28, 7.4782, 7.4609, 8.2647, 8.333},
                        {"Cu", 29, 8.0478, 8.0278, 8.9053, 8.979},
                        {"Zn", 30, 8.6389, 8.6158, 9.5720, 9.659}};
  for (const E& e : elements) {
    atomdata::ElementV500 element;
    element.symbol = e.symbol;
    element.name = e.symbol;
    element.Z = e.z;
    atomdata::EdgeV500 k;
    k.shell = atomdata::KShell;
    k.subshell = 1;
    k.energy = e.edge;
    k.jump = 8.0;
    k.yield = 0.3;
    const std::tuple<double, atomdata::BandTypes, int, int, double> lines[] = {
        {e.ka2, atomdata::BandAlpha, 2, 2, 0.29}, {e.ka1, atomdata::BandAlpha, 1, 3, 0.58},
        {e.kb1, atomdata::BandBeta, 1, 3, 0.13}};
    for (const auto& [energy, band, index, subshell, p] : lines) {
      atomdata::Line line;
      line.energy = energy;
      line.originShell = atomdata::LShell;
      line.originSubshell = subshell;
      line.band = band;
      line.bandIndex = index;
      line.probability = p;
      k.AddLine(line);
    }
    element.AddEdge(k);
    db->AddElement(element);
  }
  atomdata::SetDBase(db);
}

// A calibration "Steel" of Fe, Ni (template "Tube 20kV") and Cr (template
// "Tube 10kV"), with two standards; the standards hold spectra of both
// templates, and each template marks its analytes' lines.
inline assay::MaterialCal MakeSteel() {
  assay::MaterialCal cal;
  cal.name = "Steel";
  cal.InsertAnalyte(0, assaytest::MakeAnalyte("Fe", "Tube 20kV", 6.4039));
  cal.InsertAnalyte(1, assaytest::MakeAnalyte("Ni", "Tube 20kV", 7.4782));
  cal.InsertAnalyte(2, assaytest::MakeAnalyte("Cr", "Tube 10kV", 5.4147));
  for (const char* name : {"SS304", "SS316"}) {
    const int s = cal.AddStandard();
    cal.GetCalStandard(static_cast<unsigned>(s)).name = name;
  }
  std::vector<assay::TemplateLineStruct> tube20{{6.4039, "Fe", "Ka1"}, {7.4782, "Ni", "Ka1"}};
  cal.UpdateTemplatePks("Tube 20kV", tube20);
  cal.UpdateTemplatePks("Tube 10kV", {{5.4147, "Cr", "Ka1"}});
  for (unsigned s = 0; s < cal.GetNStandards(); ++s)
    for (const char* t : {"Tube 20kV", "Tube 10kV"})
      cal.SetStandardSpectrum1(cal.GetCalStandard(s), t, assaytest::MakeSpectrum(), assay::QDriftKeep);
  return cal;
}

// Each test has its own user and application key (CalTest), a frame, and
// sinks for the refusals, questions and dialogs the forms show.
class FormTest : public assaytest::CalTest {
protected:
  void SetUp() override {
    CalTest::SetUp();
    LoadElementsWithLines();
    // One frame for every test of the run: a frame made after another was
    // destroyed does not reliably reach the screen under Xvfb.
    static wxFrame* shared = nullptr;
    if (!shared) {
      shared = new wxFrame(nullptr, wxID_ANY, "forms", wxPoint(0, 0), wxSize(760, 820));
      shared->Show();
    }
    frame = shared;
    previousSink = material::ui::SetFormMessageSink(
        [this](const wxString& text, const wxString& caption) { messages.push_back({text, caption}); });
    previousQuestion = assay::ui::SetFormQuestion([this](const wxString& text, const wxString&) {
      questions.push_back(text);
      return answer;
    });
    previousRunner = assay::ui::SetDialogRunner([this](wxDialog& dialog) {
      if (!dialogAction) return static_cast<int>(wxID_CANCEL);
      return dialogAction(dialog);
    });
  }
  void TearDown() override {
    assay::ui::SetDialogRunner(previousRunner);
    assay::ui::SetFormQuestion(previousQuestion);
    material::ui::SetFormMessageSink(previousSink);
    frame->SetSizer(nullptr);
    frame->DestroyChildren();
    CalTest::TearDown();
  }
  // The one message shown since the last call.
  void ExpectMessage(const wxString& text, const wxString& caption) {
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, text);
    EXPECT_EQ(messages[0].caption, caption);
    messages.clear();
  }
  // Places the form in the frame, shown, so that focus and layout are real.
  template <class View>
  View* Place(View* view) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    frame->SetSizer(sizer, true);
    frame->Layout();
    view->Show();
    wxYield();
    return view;
  }
  // The focused window is control (or inside it).
  static bool HasFocus(wxWindow* control) {
    for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
      if (w == control) return true;
    return false;
  }
  // A screenshot of the frame under artifacts/, after the paints settle.
  void Screenshot(const std::string& file) {
    frame->Raise();
    frame->Refresh();
    frame->Update();
    for (int i = 0; i < 50; ++i) {
      wxTheApp->Yield(true);
      wxMilliSleep(10);
    }
    const wxRect r = frame->GetScreenRect();
#ifdef VELRIX_TEST_ARTIFACTS_DIR
    const std::filesystem::path dir = VELRIX_TEST_ARTIFACTS_DIR;
#else
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "velrix-artifacts";
#endif
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / file;
    std::filesystem::remove(path);
    // The X server's pixels as they are now (the toolkit's screen context
    // keeps showing its first picture of the screen within one process).
    const std::string command = "import -window root -crop " + std::to_string(r.width) + "x" +
                                std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
                                std::to_string(r.y) + " '" + path.string() + "'";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path)) {
      wxBitmap shot(r.width, r.height);
      {
        wxMemoryDC memory(shot);
        wxScreenDC screen;
        memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
      }
      EXPECT_TRUE(shot.SaveFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_PNG));
    }
  }

  wxFrame* frame = nullptr;
  TestCalHost host;
  std::vector<Message> messages;
  std::vector<wxString> questions;
  bool answer = true;
  std::function<int(wxDialog&)> dialogAction;
  material::ui::FormMessageSink previousSink;
  assay::ui::FormQuestion previousQuestion;
  assay::ui::DialogRunner previousRunner;
};

}  // namespace assayformtest
