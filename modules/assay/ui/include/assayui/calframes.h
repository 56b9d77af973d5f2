// The frames of the calibration documents, the calibrations window and the
// result documents: a material frame (tree left, form right) with the
// commands of EDS calibrations: pasting a spectrum into a standard,
// marking, clearing and fitting the standard spectra's peaks, verifying the
// calibration, refreshing and storing its acquisition templates, and
// writing a template's source as a source spectrum file.
//
// The document template makes the frame from its class; the tree view then
// builds the split in it (CalTreeView::OnCreate).
#pragma once

#include <functional>
#include <optional>

#include "assay/calrecords.h"
#include "material/ui/materialframe.h"
#include "velrixeds/ui/spectrumsheet.h"

namespace velrixeds {
class BaseEDSView;
}

namespace assayui {

class CalTreeView;

class EDSMatlFrame : public material::ui::MatlFrame {
public:
  EDSMatlFrame();

  CalTreeView* GetCalTreeView() const;

  // A command of the frame by suite number, and whether it is enabled.
  void DoEDSCommand(int command);
  bool IsEDSCommandEnabled(int command) const;
  // The menu text the command shows now; empty to keep the menu's.
  wxString EDSCommandText(int command) const;
  // The check mark of a command that has one (the spectrum view's log and
  // counts-per-second axes); nothing for the others.
  std::optional<bool> EDSCommandCheck(int command) const;

  // "Properties..." edits the spectrum record of a standard (the selected
  // spectrum of the calibration's standard, else its first) or, in a
  // result window, of the current sample. How the sheet is shown; empty
  // restores ShowModal. Answers the previous runner.
  static velrixeds::SheetRunner SetPropertiesRunner(velrixeds::SheetRunner run);
  // The editor "Properties..." uses: the spectrum's pages and, on request,
  // the quick-drift page, shown by the runner set above.
  static assay::StandardCal::SpectrumEditor PropertiesEditor(wxWindow* parent);

protected:
  bool CanEditProperties() const;
  // Writes the source of template t as a source spectrum file. ask offers
  // the user's folder of source spectra (made when absent) and the
  // source's name, and answers the path chosen (false: cancelled). A
  // failure is reported; a file written shows at once in the windows that
  // list source spectrum files.
  using SourceFileAsker = std::function<bool(const wxString& folder, const wxString& file, wxString& path)>;
  void WriteSourceFile(const assay::TemplateStruct& t, const SourceFileAsker& ask);
  void EditProperties();

private:
  void OnCommand(wxCommandEvent& event);
  void OnUpdate(wxUpdateUIEvent& event);
  // The spectrum view shown beside the tree; null when the form is none.
  velrixeds::BaseEDSView* SpectrumView() const;
  wxDECLARE_DYNAMIC_CLASS(EDSMatlFrame);
};

class CalFrame : public EDSMatlFrame {
  wxDECLARE_DYNAMIC_CLASS(CalFrame);
};

class QntFrame : public EDSMatlFrame {
  wxDECLARE_DYNAMIC_CLASS(QntFrame);
};

// The commands the frames bind (suite numbers).
const std::vector<int>& EDSFrameCommands();

}  // namespace assayui
