// The Optics page: filters, monochromator, receiving slit, the angles at
// the sample, the detector's rotation from the source and the spot size.
#pragma once

#include "velrix/optics.h"
#include "velrix/pages/descpage.h"

namespace velrix {

class OpticsDlg : public DescriptionPage {
public:
  enum {
    IDD = 2111,
    IDI_TAB = 2505,
    IDC_SOURCE_FILTER = 2609,
    IDC_SOURCE_MONO = 2610,
    IDC_INCIDENT = 2614,
    IDC_TAKEOFF = 2616,
    IDC_ROTATION = 2618,
    IDC_SLIT = 2612,
    IDC_DETECTOR_FILTER = 2611,
    IDC_SPOT_SIZE = 2647,
  };
  // The ranges the page accepts (inclusive).
  static constexpr double kMinSpotSizeCm2 = 1e-8, kMaxSpotSizeCm2 = 100.0;
  static constexpr double kMinRotationDeg = 0.0, kMaxRotationDeg = 180.0;

  OpticsDlg(wxWindow* parent, OpticsStruct* record);

  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;

  wxTextCtrl* Edit(int id) const;

private:
  OpticsStruct* record_;
  wxTextCtrl* sourceFilter_ = nullptr;
  wxTextCtrl* sourceMono_ = nullptr;
  wxTextCtrl* incident_ = nullptr;
  wxTextCtrl* takeoff_ = nullptr;
  wxTextCtrl* rotation_ = nullptr;
  wxTextCtrl* slit_ = nullptr;
  wxTextCtrl* detectorFilter_ = nullptr;
  wxTextCtrl* spotSize_ = nullptr;
};

DescriptionPage* GetEditPage(OpticsStruct& record, wxWindow* parent);

}  // namespace velrix
