// The Search settings page.
#include "velrixeds/ui/searchpage.h"

#include <wx/checkbox.h>
#include <wx/dc.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <iterator>

#include "atomdata/atomdata.h"
#include "kolmmfc/ui/printing.h"

namespace velrixeds {

// Returns the index of the first table entry whose series, band and number all equal the saved
// ones. A saved line that matches no entry gives 0, so the page shows the first entry for it, and
// the next successful Exchange stores that entry's three values.
std::size_t GridLineEntry(const SearchSettings& s) {
  for (std::size_t i = 0; i < std::size(kGridLines); ++i) {
    const GridLine& g = kGridLines[i];
    if (g.series == s.gridSeries && g.band == s.gridBand && g.number == s.gridNumber) return i;
  }
  return 0;
}

GridLineComboBox::GridLineComboBox(wxWindow* parent, wxWindowID id)
    : wxOwnerDrawnComboBox(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_READONLY) {
  // The strings stay empty because OnDrawItem paints each label from kGridLines. The items only
  // supply the count and the positions, so item n must stand for kGridLines[n].
  for (std::size_t i = 0; i < std::size(kGridLines); ++i) Append(wxEmptyString);
}

// Integer arithmetic that multiplies first: a character height of 15 gives 45 / 2 = 22 pixels,
// where 3 / 2 taken first would leave it at 15.
wxCoord GridLineComboBox::OnMeasureItem(size_t) const { return GetCharHeight() * 3 / 2; }

void GridLineComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const {
  // Guards the table index used below. An item outside the table draws nothing, not even a
  // background.
  if (item < 0 || static_cast<std::size_t>(item) >= std::size(kGridLines)) return;
  const bool selected = (flags & wxODCB_PAINTING_SELECTED) != 0;
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_WINDOW)));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(rect);
  dc.SetTextForeground(wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_WINDOWTEXT));
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  // A control not yet shown can lack a font of its own: the system's then.
  const wxFont font = GetFont().IsOk() ? GetFont() : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  // The font has to be set before the label is drawn, since the left indent is one GetCharWidth of
  // the font then in the device context.
  dc.SetFont(font);
  const GridLine& g = kGridLines[item];
  // The table's series and band numbers are cast straight to the atomdata enums, so they must
  // follow the numbering of those enums.
  const std::string label = atomdata::GetLineString(static_cast<atomdata::ShellTypes>(g.series),
                                                    static_cast<atomdata::BandTypes>(g.band), g.number);
  RenderMyRich(dc, wxPoint(rect.x + dc.GetCharWidth(), rect.y), label, 6);
}

SearchSettingsPage::SearchSettingsPage(wxWindow* parent, SearchSettings& settings)
    : DescriptionPage(parent, IDD_SEARCH_SETTINGS, "Search", IDI_SEARCH_TAB, "Search_Dialogue.htm"),
      settings_(settings) {
  auto* top = new wxBoxSizer(wxVERTICAL);

  auto* standard = new wxStaticBoxSizer(wxVERTICAL, this, "Standard Search");
  // The arguments are two columns, a vertical gap of 2 and a horizontal gap of 4. Rows are added
  // as they are needed.
  auto* grid = new wxFlexGridSizer(2, 2, 4);
  threshold_ = AddLabelledEdit(grid, IDC_SEARCH_THRESHOLD, "Threshold (keV):");
  minimumI_ = AddLabelledEdit(grid, IDC_SEARCH_MINIMUMI, "Minimum Counts (counts):");
  standard->Add(grid, 0, wxALL, 2);
  findAll_ = new wxCheckBox(this, IDC_SEARCH_FINDALL, "Include all matches");
  singleStrong_ = new wxCheckBox(this, IDC_SEARCH_SINGLESTRONG, "Include single strong line matches");
  sourceLines_ = new wxCheckBox(this, IDC_SEARCH_SOURCELINES, "Include source lines (Compton and Elastic)");
  for (wxCheckBox* box : {findAll_, singleStrong_, sourceLines_}) standard->Add(box, 0, wxALL, 4);
  top->Add(standard, 0, wxEXPAND | wxALL, 6);

  auto* lines = new wxStaticBoxSizer(wxHORIZONTAL, this, "Characteristic Line Grid");
  lines->Add(new wxStaticText(this, wxID_ANY, "Line to Plot:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  gridLine_ = new GridLineComboBox(this, IDC_SEARCH_GRIDLINE);
  lines->Add(gridLine_, 1, wxALL, 3);
  top->Add(lines, 0, wxEXPAND | wxALL, 6);

  auto* direct = new wxStaticBoxSizer(wxVERTICAL, this, "Direct Search");
  auto* dgrid = new wxFlexGridSizer(2, 2, 4);
  directThreshold_ = AddLabelledEdit(dgrid, IDC_SEARCH_DIRECTTHRESHOLD, "Threshold (keV):");
  direct->Add(dgrid, 0, wxALL, 2);
  useBackground_ = new wxCheckBox(this, IDC_SEARCH_USEBACKGROUND, "Use Background");
  direct->Add(useBackground_, 0, wxALL, 4);
  top->Add(direct, 0, wxEXPAND | wxALL, 6);

  SetSizerAndFit(top);
  // Comes last because it writes through every control pointer set above.
  TransferDataToWindow();
}

// ChangeValue is used for the text fields because, unlike SetValue, it sends no text event, so
// loading does not look like typing.
bool SearchSettingsPage::TransferDataToWindow() {
  threshold_->ChangeValue(velrix::ExchangeText(settings_.searchThreshold));
  minimumI_->ChangeValue(wxString::Format("%u", settings_.minimumI));
  directThreshold_->ChangeValue(velrix::ExchangeText(settings_.directSearchThreshold));
  findAll_->SetValue(settings_.findAll);
  singleStrong_->SetValue(settings_.singleStrongLines);
  sourceLines_->SetValue(settings_.includeSourceLines);
  useBackground_->SetValue(settings_.directSearchUseBackground);
  gridLine_->SetSelection(static_cast<int>(GridLineEntry(settings_)));
  return true;
}

// Reads the controls into a copy of settings_ and assigns it to the target only after every check
// has passed. A refused entry therefore leaves the target as it was, and members that have no
// control here keep their values from settings_.
bool SearchSettingsPage::Exchange(SearchSettings& into) {
  SearchSettings s = settings_;
  if (!ExchangeDoubleRange(threshold_, 0.0, kMaxSearchThresholdKeV, s.searchThreshold)) return false;
  int32_t minimumI = 0;
  if (!ExchangeUnsigned(minimumI_, minimumI)) return false;
  // ExchangeUnsigned is given no upper limit, so the limit is tested here. The comparison is
  // unsigned: a -1 would turn into 4294967295 and count as too large.
  if (static_cast<unsigned>(minimumI) > kMaxMinimumI)
    return Refuse(minimumI_, wxString::Format("Please enter an integer between 0 and %u.", kMaxMinimumI));
  s.minimumI = static_cast<unsigned>(minimumI);
  if (!ExchangeDoubleRange(directThreshold_, 0.0, kMaxSearchThresholdKeV, s.directSearchThreshold)) return false;
  s.findAll = findAll_->GetValue();
  s.singleStrongLines = singleStrong_->GetValue();
  s.includeSourceLines = sourceLines_->GetValue();
  s.directSearchUseBackground = useBackground_->GetValue();
  const int entry = gridLine_->GetSelection();
  // With nothing selected the index is -1, and entry 0 is taken, the same fallback as in
  // GridLineEntry.
  const GridLine& g = kGridLines[entry >= 0 && entry < static_cast<int>(std::size(kGridLines)) ? entry : 0];
  s.gridSeries = g.series;
  s.gridBand = g.band;
  s.gridNumber = g.number;
  into = s;
  return true;
}

bool SearchSettingsPage::TransferDataFromWindow() { return Exchange(settings_); }

// Runs the same checks as saving but into a throwaway record, so settings_ does not change. The
// initial content of that record does not matter, because Exchange overwrites it whole on success.
bool SearchSettingsPage::OnKillActive() {
  SearchSettings checked;
  return Exchange(checked);
}

}  // namespace velrixeds
