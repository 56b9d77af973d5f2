// The property sheet of a spectrum: the pages of its description records
// (sample, test, operator, source, detector, optics) and the spectrum page
// with its energy calibration and times, and the Import Settings sheet over
// the current user's import defaults.
//
// EditProperties works on a copy of the spectrum: the pages edit the copy,
// OK (every page accepted) writes it back, Cancel leaves the spectrum as it
// was.
#pragma once

#include <wx/propdlg.h>

#include <functional>
#include <vector>

#include "velrix/pages/descpage.h"
#include "velrixeds/spectrum.h"

class wxBookCtrlBase;
class wxStaticText;
class wxTextCtrl;

namespace velrixeds {

// The strings of the sheets.
inline constexpr int kIdsSpectrumProperties = 3206;  // "Spectrum Properties"
inline constexpr int kIdsImportSettings = 3207;      // "Import Settings"

// The spectrum page: channel count, energy, gain, offset, count and live
// time. Gain and both times must be above 0; a text that is no number is
// refused.
class SpectrumPage : public velrix::DescriptionPage {
public:
  enum {
    IDD = 3007,
    IDI_TAB = 3500,
    IDC_CHANNELS = 3648,
    IDC_ENERGY = 3613,
    IDC_GAIN = 3612,
    IDC_OFFSET = 3611,
    IDC_COUNT_TIME = 3614,
    IDC_LIVE_TIME = 3616,
  };

  SpectrumPage(wxWindow* parent, Spectrum* spectrum);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;

  wxTextCtrl* Edit(int id) const;
  wxStaticText* ChannelsText() const { return channels_; }

private:
  Spectrum* spectrum_;
  wxStaticText* channels_ = nullptr;
};

// A sheet without Apply whose OK saves every page in order and stays on the
// first page that refuses; Help opens the topic of the page shown.
class SpectrumSheet : public wxPropertySheetDialog {
public:
  SpectrumSheet(wxWindow* parent, const wxString& title);
  void AddPage(velrix::DescriptionPage* page) { AddPage(page, page->Title()); }
  void AddPage(wxWindow* page, const wxString& title);
  // What OK does: true (and the dialog ends with OK when shown) when every
  // page saved.
  bool SavePages();
  std::vector<wxWindow*> Pages() const;
  // The page of a class, null when the sheet has none.
  template <class Page>
  Page* Find() const {
    for (wxWindow* page : Pages())
      if (auto* p = dynamic_cast<Page*>(page)) return p;
    return nullptr;
  }
};

// Adds the pages of the selected parts (the spectrum's part flags) in this
// order: 0x02 sample, 0x04 test, 0x01 operator, 0x08 source, 0x10 detector,
// 0x20 the spectrum page, 0x40 optics.
void AddPropertySheets(SpectrumSheet& sheet, Spectrum& spectrum, int flags);
// The same pages into any sheet's book (the acquisition sheets host them
// beside their own pages).
void AddPropertySheets(wxBookCtrlBase* book, Spectrum& spectrum, int flags);

// The sheet "Spectrum Properties" on a copy of spectrum with the pages of
// flags, then extra when given (the sheet takes it). True, with the copy
// written back, when it ended with OK. run shows the sheet (tests give their
// own; by default ShowModal).
using SheetRunner = std::function<int(SpectrumSheet&)>;
bool EditProperties(Spectrum& spectrum, wxWindow* parent, int flags,
                    std::function<velrix::DescriptionPage*(wxWindow* book)> extra = {},
                    const SheetRunner& run = {});

// Import Settings: the sheet "Import Settings" over the current user's import
// defaults (every description record); OK writes them back.
bool OnImportSettings(wxWindow* parent, const SheetRunner& run = {});

}  // namespace velrixeds
