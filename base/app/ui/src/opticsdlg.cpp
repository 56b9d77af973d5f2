/*
 * Edits an optics record through a page of labelled text fields. The constructor builds the fields
 * and loads them from the record, and TransferDataFromWindow reads them back. The record changes
 * only once every number has been accepted, so a refused page leaves it untouched. The page holds
 * a plain pointer, so the record must outlive it.
 */
#include "velrix/pages/opticsdlg.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace velrix {

OpticsDlg::OpticsDlg(wxWindow* parent, OpticsStruct* record)
    : DescriptionPage(parent, IDD, "Optics", IDI_TAB, "OpticsDlg.htm"), record_(record) {
  auto* fields = new wxFlexGridSizer(2, wxSize(4, 2));
  fields->AddGrowableCol(1);
  sourceFilter_ = AddLabelledEdit(fields, IDC_SOURCE_FILTER, "Source Filter:");
  sourceMono_ = AddLabelledEdit(fields, IDC_SOURCE_MONO, "Source Monochromator:");
  incident_ = AddLabelledEdit(fields, IDC_INCIDENT, "Sample Incident Angle (degrees):");
  takeoff_ = AddLabelledEdit(fields, IDC_TAKEOFF, "Sample Takeoff Angle (degrees):");
  rotation_ = AddLabelledEdit(fields, IDC_ROTATION, "Detector Rotation from Source  (degrees):");
  slit_ = AddLabelledEdit(fields, IDC_SLIT, "Receiving Slit (mm):");
  detectorFilter_ = AddLabelledEdit(fields, IDC_DETECTOR_FILTER, "Detector Filter:");
  // The superscript is written as UTF-8 bytes, so this label needs FromUTF8, unlike the plain
  // ones.
  spotSize_ = AddLabelledEdit(fields, IDC_SPOT_SIZE, wxString::FromUTF8("Sample Spot Size (cm\xC2\xB2)"));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(fields, 0, wxEXPAND | wxALL, 4);
  SetSizerAndFit(top);
  // Must come after all the edits exist, as it uses each pointer without a check.
  TransferDataToWindow();
}

// Gives null when the id is absent or belongs to another kind of control.
wxTextCtrl* OpticsDlg::Edit(int id) const { return dynamic_cast<wxTextCtrl*>(FindWindow(id)); }

bool OpticsDlg::TransferDataToWindow() {
  // ChangeValue, unlike SetValue, sends no text event, so loading does not look like typing.
  incident_->ChangeValue(ExchangeText(record_->sampleIncident));
  takeoff_->ChangeValue(ExchangeText(record_->sampleTakeoff));
  rotation_->ChangeValue(ExchangeText(record_->detectorRotation));
  slit_->ChangeValue(ExchangeText(record_->receivingSlit));
  spotSize_->ChangeValue(ExchangeText(record_->sampleSpotSize));
  sourceFilter_->ChangeValue(wxString::FromUTF8(record_->sourceFilter));
  detectorFilter_->ChangeValue(wxString::FromUTF8(record_->detectorFilter));
  sourceMono_->ChangeValue(wxString::FromUTF8(record_->sourceMonochromator));
  return true;
}

bool OpticsDlg::TransferDataFromWindow() {
  // Numbers go into locals first. The checks stop at the first failure, so a bad takeoff angle
  // returns false before rotation, slit or spot size is read. Only rotation and spot size have
  // range limits here; the three text fields are taken as typed.
  double incident = 0, takeoff = 0, rotation = 0, slit = 0, spot = 0;
  if (!ExchangeDouble(incident_, incident) || !ExchangeDouble(takeoff_, takeoff) ||
      !ExchangeDoubleRange(rotation_, kMinRotationDeg, kMaxRotationDeg, rotation) ||
      !ExchangeDouble(slit_, slit) || !ExchangeDoubleRange(spotSize_, kMinSpotSizeCm2, kMaxSpotSizeCm2, spot))
    return false;
  record_->sourceFilter = sourceFilter_->GetValue().utf8_string();
  record_->detectorFilter = detectorFilter_->GetValue().utf8_string();
  record_->sourceMonochromator = sourceMono_->GetValue().utf8_string();
  record_->sampleIncident = incident;
  record_->sampleTakeoff = takeoff;
  record_->detectorRotation = rotation;
  record_->receivingSlit = slit;
  record_->sampleSpotSize = spot;
  return true;
}

// The new page is a child window, so its parent deletes it; the caller must not.
DescriptionPage* GetEditPage(OpticsStruct& record, wxWindow* parent) { return new OpticsDlg(parent, &record); }

}  // namespace velrix
