// The spectrum views of the quantification module: a standard's spectrum in
// a calibration (CalEDSView) and an unknown's spectrum in a result
// (AssayView), both on the spectrum program's graph view. Over the graph
// they label the peaks of the calibration's analytes measured with the
// spectrum's acquisition template (a bar from the curve, the element symbol
// above it and the analyte's peak window E ± w across it), colour each
// marked peak like the analyte it is assigned to, and offer, on a Shift +
// right click, a menu for the nearest marked peak: edit its line, remove
// it, or assign it to an analyte or to none. Every change of the marked
// peaks goes to the document as hint 8, on which the tree rebuilds the
// template's marked lines from the spectrum's peaks.
//
// Hosting: the tree views show CalEDSPane (GetCalEDSView()) or AssayPane
// (GetAssayViewClass()) in their MatlFrame when a spectrum is selected; the
// pane reaches the shown spectrum through CalSpectrumHost, which the tree
// view implements, sends the view's hints to the tree's document and hands
// the document's hints (MatlForm::OnFormUpdate) to the view.
#pragma once

#include <wx/panel.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assay/calrecords.h"
#include "assay/materialcal.h"
#include "material/ui/matlform.h"
#include "velrixeds/ui/edsview.h"

class wxMenu;

namespace assay::ui {

// Commands of the marked-peak menu.
enum CalEDSCommand : int {
  ID_CALEDS_EDIT = 6468,
  ID_CALEDS_REMOVE = 6469,
  ID_CALEDS_SET_FIRST = 6470,  // "Set to %s": 6470 + the label's index
  ID_CALEDS_SET_LAST = 6489,
  ID_CALEDS_SET_NONE = 6490,
};
// The analytes the menu offers at most (the ids 6470-6489).
inline constexpr int kMaxMenuAnalytes = ID_CALEDS_SET_LAST - ID_CALEDS_SET_FIRST + 1;
// The marked peaks of a spectrum changed.
inline constexpr long kHintMarkedPeaks = 8;

// What a spectrum view needs of the tree beside it.
class CalSpectrumHost {
public:
  virtual ~CalSpectrumHost() = default;
  // The calibration whose analytes and lines go with the spectrum (a
  // result's: the current sample's own); null when there is none.
  virtual MaterialCal* GetSpectrumCal() = 0;
  // The selected spectrum (a standard's or the current sample's); null
  // when the selection is no spectrum.
  virtual SpectrumStruct* GetSelectedSpectrum() = 0;
  // The spectrum's marked peaks changed: the template's marked lines follow
  // them.
  virtual void UpdateTemplatePksWithSpectrum(velrixeds::Spectrum& spectrum, const std::string& templateName) = 0;
  // The shown spectrum was changed while the view showed it: the document
  // is marked changed.
  virtual void SpectrumChanged() = 0;
};

// One analyte label: the analyte's element symbol, peak energy and peak
// width (keV).
struct AnalyteLabel {
  std::string symbol;
  double energyKeV = 0.0;
  double widthKeV = 0.0;
};

// The labels of the calibration's analytes measured with the template, in
// ascending energy, analytes of equal energy in the calibration's order.
std::vector<AnalyteLabel> BuildAnalyteLabels(const MaterialCal& cal, const std::string& templateName);
// The colour slot of label i among the 16 element colours.
inline int LabelColourIndex(int i) { return i % 16; }
// The labels' bar thickness in device units for a thickness in twips: the
// DC's pixels per inch on screen and printer, hundredths of a millimetre for
// the metafile target; at least 1.
int LabelBarThickness(int twips, int ppiY, plotix::RenderTypes type);
// The energy (keV) of a channel position of a spectrum shown in channels
// (gain and offset in eV).
inline double ChannelToKeV(double channel, double gainEV, double offsetEV) {
  return ((channel + 0.5) * gainEV + offsetEV) / 1000.0;
}

// The line being edited by "Edit Line": a copy of the template's line and
// the template's name.
struct EditedLine {
  TemplateLineStruct line;
  std::string templateName;
};
// The line dialog: the templates and the element symbols it offers, the
// line to edit in place; true when the user accepted.
using EditLineDialog = std::function<bool(const std::vector<std::string>& templates,
                                          const std::vector<std::string>& elements, EditedLine& line,
                                          wxWindow* parent)>;
// Installs the line dialog of the marked lines view; without one "Edit
// Line" is disabled.
void SetEditLineDialog(EditLineDialog dialog);

class BaseCalEDSView : public velrixeds::BaseEDSView {
public:
  // The name of the shown spectrum's acquisition template (null: none) and
  // the calibration's marked lines of that template.
  virtual const char* GetAcqTmpl() = 0;
  virtual TemplateLinesStruct* GetLines() = 0;
  // The module's one graph record.
  velrixeds::EDSGraphProps& GetGraphProps() override;
  // The first label of that element symbol; -1 when none.
  int FindEl(const char* symbol) override;
  void DrawGraph(platform::ui::GraphDC& dc, const platform::ui::Rect& plotArea, const plotix::AxisProps& axis,
                 plotix::RenderTypes type) override;

  // Rebuilds the labels from the calibration.
  void LoadList();
  const std::vector<AnalyteLabel>& Labels() const { return labels_; }
  // The peak the last Shift + right click picked; -1 when none.
  int GetSelectedPk() const { return selectedPk_; }
  void SetSelectedPk(int index) { selectedPk_ = index; }

  // The menu of the selected peak, and its commands (CalEDSCommand).
  std::unique_ptr<wxMenu> BuildPeakMenu();
  bool IsPeakCommandEnabled(int command) const;
  void RunPeakCommand(int command);
  void OnCalEDSEdit();
  void OnCalEDSRemove();
  void OnCalEDSSetAnalyteNone();
  void OnCalEDSSetAnalyte(int command);
  // How the popup menu is shown: answers the chosen wx id (wxID_NONE for
  // none). By default the menu pops up at the point; tests choose for it.
  using MenuChooser = std::function<int(wxMenu& menu, const wxPoint& point)>;
  void SetMenuChooser(MenuChooser chooser) { chooser_ = std::move(chooser); }

  // The view's host; the pane sets it.
  void SetHost(CalSpectrumHost* host) { host_ = host; }
  // The document the view's hints go to (the tree's); the view is no view
  // of it, since the tree and its frame own the form's lifetime. Null: the
  // view hears its own hints.
  void SetHintDocument(wxDocument* document) { hintDocument_ = document; }
  CalSpectrumHost* GetHost() const { return host_; }

  // false: snapshot, labels and graph from the selected spectrum; true: the
  // host hears whether the spectrum was changed meanwhile.
  virtual bool UpdateData(bool save);
  // Removes every marked peak of the shown spectrum and tells the
  // document (hint 8); false without a spectrum.
  bool ClearMarkedPeaks();

protected:
  BaseCalEDSView() = default;
  bool RShiftDown(const platform::ui::Rect& plot, const wxPoint& point) override;
  // Hint 8 with this view's key to every view of the document.
  void SendPeaksChanged();

  velrixeds::Spectrum snapshot_;
  std::vector<AnalyteLabel> labels_;
  int selectedPk_ = -1;
  CalSpectrumHost* host_ = nullptr;
  wxDocument* hintDocument_ = nullptr;
  MenuChooser chooser_;

  wxDECLARE_ABSTRACT_CLASS(BaseCalEDSView);
};

// A standard's spectrum of a calibration.
class CalEDSView : public BaseCalEDSView {
public:
  CalEDSView() = default;
  velrixeds::Spectrum* GetEDS() override;
  const char* GetAcqTmpl() override;
  TemplateLinesStruct* GetLines() override;
  // Hint 8: the template's marked lines follow the spectrum; then the
  // graph view's handling.
  void OnUpdate(wxView* sender, wxObject* hint) override;

private:
  wxDECLARE_DYNAMIC_CLASS(CalEDSView);
};

// An unknown's spectrum of a result's current sample.
class AssayView : public CalEDSView {
public:
  AssayView() = default;

private:
  wxDECLARE_DYNAMIC_CLASS(AssayView);
};

// A spectrum view as the pane of a MatlFrame; the view goes with the pane.
class CalSpectrumPane : public wxPanel, public material::ui::MatlForm {
public:
  ~CalSpectrumPane() override;
  bool CreateForm(wxWindow* parent, wxWindowID id, material::ui::BaseMatlTreeView* tree) override;
  wxWindow* GetFormWindow() override { return this; }
  bool UpdateData(bool saveAndValidate) override;
  // The document's hints, as the tree hands them on.
  void OnFormUpdate(wxObject* hint) override;
  BaseCalEDSView* GetView() const { return view_; }
  // Makes the view in the pane over host, its hints going to document: the
  // pane's work, open to hosts that are no tree.
  bool Attach(wxDocument* document, CalSpectrumHost* host);

protected:
  virtual BaseCalEDSView* MakeView() const = 0;

private:
  BaseCalEDSView* view_ = nullptr;
  wxDECLARE_ABSTRACT_CLASS(CalSpectrumPane);
};

class CalEDSPane : public CalSpectrumPane {
protected:
  BaseCalEDSView* MakeView() const override { return new CalEDSView(); }

private:
  wxDECLARE_DYNAMIC_CLASS(CalEDSPane);
};

class AssayPane : public CalSpectrumPane {
protected:
  BaseCalEDSView* MakeView() const override { return new AssayView(); }

private:
  wxDECLARE_DYNAMIC_CLASS(AssayPane);
};

// The pane classes the calibration and result trees place for a spectrum.
wxClassInfo* GetCalEDSView();
wxClassInfo* GetAssayViewClass();

}  // namespace assay::ui
