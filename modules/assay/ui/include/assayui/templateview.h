// The acquisition template form of a calibration or result tree
// (CalAcqTemplateView): the time type and time, the number of channels and
// energy range of the template's spectra, the settings of the
// spectrometer's devices ("Instrument-Dependent Settings", through the
// acquisition module's device pages) and the quick-drift corrections.
//
// In a calibration the corrections shown are those of the user's stored
// template of the same name, read-only, and the calibration's own copy is
// left as it is; in a quantitative result they are the sample's and can be
// edited.
#pragma once

#include <wx/button.h>
#include <wx/choice.h>

#include "assayui/quickdrift.h"
#include "assayui/resultforms.h"

namespace assay::ui {

enum TemplateViewIds : int {
  IDD_CALACQTEMPLATE = 6112,
  IDC_AT_CHANNELS = 6261,
  IDC_AT_TIMETYPE = 6262,
  IDC_AT_TIME = 6263,
  IDC_AT_TIME_LABEL = 6264,
  IDC_AT_ENERGY = 6265,
  IDC_AT_INSTRUMENT = 6277,
};

inline constexpr const char* kAcqTemplateHelpTopic = "Acquire_Spectrum_Dialogue.htm";

class CalAcqTemplateView : public CalView {
public:
  CalAcqTemplateView(wxWindow* parent, CalFormHost* host);

  void OnTimeTypeChange();
  void EnableButtons();
  // The device pages of the template's instruments in a sheet; OK takes
  // their settings into the working copy.
  void OnInstrprops();

  const AcqSettings& Working() const { return working_; }
  // The corrections the grid shows.
  const QuickDriftStruct& ShownDrift() const { return quant_ ? working_.drift : storeDrift_; }
  wxChoice* TimeTypeBox() const { return timeType_; }
  wxStaticText* TimeLabel() const { return timeLabel_; }
  wxTextCtrl* TimeBox() const { return time_; }
  wxTextCtrl* ChannelsBox() const { return channels_; }
  wxTextCtrl* EnergyBox() const { return energy_; }
  wxButton* InstrumentButton() const { return instrument_; }
  QuickDriftGrid& Drift() { return drift_; }

  const char* GetHelpTopic() const override { return kAcqTemplateHelpTopic; }

protected:
  bool DoDataExchange(bool save) override;

private:
  AcqSettings working_;
  QuickDriftStruct storeDrift_;
  bool quant_ = false;
  wxChoice* timeType_ = nullptr;
  wxStaticText* timeLabel_ = nullptr;
  wxTextCtrl* time_ = nullptr;
  wxTextCtrl* channels_ = nullptr;
  wxTextCtrl* energy_ = nullptr;
  wxButton* instrument_ = nullptr;
  QuickDriftGrid drift_;
};

ASSAY_FORM_PANE(CalAcqTemplatePane, CalAcqTemplateView)
// The template form's pane class.
wxClassInfo* GetAcqTmplClass();

}  // namespace assay::ui
