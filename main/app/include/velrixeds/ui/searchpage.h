// The "Search" page of the Tool Settings sheet: the identification window
// and options, the line of the characteristic-line grid, and the direct
// search threshold and background option of a SearchSettings record.
//
// The record changes only when the sheet's OK saves the page
// (TransferDataFromWindow); leaving the page for another tab only checks its
// entries. The "Line to Plot:" list is an owner-drawn combo box (in place of
// the Windows owner-drawn list) whose items draw their line names as rich
// markup.
#pragma once

#include <wx/odcombo.h>

#include <cstddef>

#include "velrix/pages/descpage.h"
#include "velrixeds/identification.h"

class wxCheckBox;
class wxTextCtrl;

namespace velrixeds {

enum SearchPageIds {
  IDD_SEARCH_SETTINGS = 3006,
  IDI_SEARCH_TAB = 3506,
  IDC_SEARCH_THRESHOLD = 3603,
  IDC_SEARCH_MINIMUMI = 3605,
  IDC_SEARCH_FINDALL = 3607,
  IDC_SEARCH_SINGLESTRONG = 3608,
  IDC_SEARCH_GRIDLINE = 3609,
  IDC_SEARCH_DIRECTTHRESHOLD = 3610,
  IDC_SEARCH_SOURCELINES = 3611,
  IDC_SEARCH_USEBACKGROUND = 3624,
};

inline constexpr double kMaxSearchThresholdKeV = 1000.0;
inline constexpr unsigned kMaxMinimumI = 50000000;

// A line the characteristic-line grid can draw.
struct GridLine {
  int series;  // ShellTypes
  int band;    // BandTypes
  int number;
};
// K alpha 1, K alpha 2, K beta 1, K beta 2, K beta 3, L alpha 1.
inline constexpr GridLine kGridLines[] = {{0, 0, 1}, {0, 0, 2}, {0, 1, 1}, {0, 1, 2}, {0, 1, 3}, {1, 0, 1}};
// The entry of kGridLines equal to the settings' grid line; 0 when none is.
std::size_t GridLineEntry(const SearchSettings& settings);

// The "Line to Plot:" list: one item per kGridLines entry, each drawn as
// its line name.
class GridLineComboBox : public wxOwnerDrawnComboBox {
public:
  GridLineComboBox(wxWindow* parent, wxWindowID id);
  wxCoord OnMeasureItem(size_t item) const override;
  void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
};

class SearchSettingsPage : public velrix::DescriptionPage {
public:
  SearchSettingsPage(wxWindow* parent, SearchSettings& settings);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  bool OnKillActive() override;

private:
  bool Exchange(SearchSettings& into);

  SearchSettings& settings_;
  wxTextCtrl* threshold_ = nullptr;
  wxTextCtrl* minimumI_ = nullptr;
  wxTextCtrl* directThreshold_ = nullptr;
  wxCheckBox* findAll_ = nullptr;
  wxCheckBox* singleStrong_ = nullptr;
  wxCheckBox* sourceLines_ = nullptr;
  wxCheckBox* useBackground_ = nullptr;
  GridLineComboBox* gridLine_ = nullptr;
};

}  // namespace velrixeds
