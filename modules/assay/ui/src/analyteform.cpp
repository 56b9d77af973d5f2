/*
 * Edits one analyte of a calibration: name, element, stoichiometry, template, reporting limits and
 * peak, with the element's lines drawn as rich text. A load copies the selected analyte into
 * edited_ and keeps its name, element and template as the loaded values; the handlers then work on
 * the controls and edited_. Choosing an element runs a chain in fixed order: strongest line, line
 * box, stoichiometry, peak energy, lines within the peak width. A save lays the controls over
 * edited_, checks the result and only then passes it to the host.
 */
#include "assayui/analyteform.h"

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <algorithm>
#include <cmath>

#include "harvest/acqkeys.h"
#include "kolmmfc/ui/printing.h"
#include "material/ui/formstrings.h"

#if __has_include("velrix/scienceui/browsercommon.h")
#include "velrix/scienceui/browsercommon.h"
// Defined only where the header is found; without it the periodic table button is disabled and
// OnSelanel does nothing.
#define ASSAYFORMS_HAVE_PERIODIC_TABLE 1
#endif

namespace assay::ui {

using material::ui::FormatNumber;
using material::ui::ParseNumberBox;

// --- The line lists --------------------------------------------------------------

double LineEnergyOf(const atomdata::Element& element, int data) {
  // A negative value stands for no line and gives 0, as does an edge or line index the element
  // does not have.
  if (data < 0) return 0.0;
  const unsigned edge = static_cast<unsigned>(data % 256), line = static_cast<unsigned>(data / 256);
  if (edge >= element.GetNumEdges() || line >= element.GetEdge(edge).GetNumLines()) return 0.0;
  return element.GetEdge(edge).GetLine(line).energy;
}

namespace {

wxFont ListFont() { return wxFont(wxFontInfo(9).FaceName("Arial")); }

// |height of the list font| x 3 / 2.
int ItemHeight(const wxWindow& owner) {
  // The font is passed to the measurement explicitly because the items are drawn in it, not in the
  // owner's own font. With integer arithmetic a text height of 15 gives rows of 22.
  const wxFont font = ListFont();
  int w = 0, h = 0;
  owner.GetTextExtent("Xg", &w, &h, nullptr, nullptr, &font);
  return std::abs(h) * 3 / 2;
}

}  // namespace

// Shared by the combo box and the list box so that both show a line alike. The background is
// filled before the text, since the text is drawn transparently over it.
void DrawLineItem(wxWindow& owner, wxDC& dc, const wxRect& rect, const std::string& markup, bool selected) {
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_WINDOW)));
  // Without a pen the rectangle gets no outline, so the fill alone marks the selection.
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(rect);
  dc.SetTextForeground(wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_WINDOWTEXT));
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetFont(ListFont());
  RenderMyRich(dc, wxPoint(rect.x + owner.GetCharWidth(), rect.y), markup, 8);
}

RichLineCombo::RichLineCombo(wxWindow* parent, int id)
    : wxOwnerDrawnComboBox(parent, id, "", wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_READONLY) {}

// The position in data_ must equal the item's index in the box; that is how a selection finds its
// edge and line. The box is not sorted, so appending to both keeps them in step.
void RichLineCombo::Add(const std::string& markup, int data) {
  Append(wxString::FromUTF8(markup));
  data_.push_back(data);
}

// Both are emptied together; codes left in data_ would shift those of the lines added next.
void RichLineCombo::Clear() {
  wxOwnerDrawnComboBox::Clear();
  data_.clear();
}

// Fills the box with every line of every edge and selects the one closest to energyKeV. For lines
// at 6.40 and 7.06 and an energy of 6.50 the distances are 0.10 and 0.56, so the first is
// selected. A null element leaves the box empty.
void RichLineCombo::LoadElementLines(const atomdata::Element* element, double energyKeV) {
  Clear();
  if (!element) return;
  int nearest = -1;
  double best = 0.0;
  for (unsigned e = 0; e < element->GetNumEdges(); ++e) {
    const atomdata::Edge& edge = element->GetEdge(e);
    for (unsigned j = 0; j < edge.GetNumLines(); ++j) {
      Add(edge.GetSiegbahnName(j).substr(0, 255), LineItemData(e, j));
      const double d = std::fabs(edge.GetLine(j).energy - energyKeV);
      // The first line is taken whatever its distance; after that only a strictly smaller one
      // wins, so of two equally distant lines the earlier stays.
      if (nearest < 0 || d < best) {
        // The line just added is the last item, hence the count less one.
        nearest = static_cast<int>(GetCount()) - 1;
        best = d;
      }
    }
  }
  if (nearest >= 0) SetSelection(nearest);
}

void RichLineCombo::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const {
  // A negative item can arrive when the box has no selection to paint.
  if (item < 0 || item >= static_cast<int>(GetCount())) return;
  // The highlight is for the row in the open popup; the closed control shows its line in normal
  // colours.
  const bool selected = (flags & wxODCB_PAINTING_SELECTED) != 0 && (flags & wxODCB_PAINTING_CONTROL) == 0;
  DrawLineItem(const_cast<RichLineCombo&>(*this), dc, rect, GetString(static_cast<unsigned>(item)).utf8_string(),
               selected);
}

wxCoord RichLineCombo::OnMeasureItem(size_t) const { return ItemHeight(*this); }

RichLineList::RichLineList(wxWindow* parent, int id, const wxSize& size)
    : wxVListBox(parent, id, wxDefaultPosition, size, wxBORDER_SUNKEN) {
  // wxVListBox stores no items: it knows a count and asks for each row by index. The count must
  // therefore follow items_ at every change.
  SetItemCount(0);
}

void RichLineList::Add(const std::string& markup, int data) {
  items_.emplace_back(markup, data);
  SetItemCount(items_.size());
  Refresh();
}

void RichLineList::ClearLines() {
  items_.clear();
  SetItemCount(0);
  Refresh();
}

void RichLineList::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const {
  // Guards against a row being requested that items_ does not hold.
  if (n < items_.size())
    DrawLineItem(const_cast<RichLineList&>(*this), dc, rect, items_[n].first, IsSelected(n));
}

wxCoord RichLineList::OnMeasureItem(size_t) const { return ItemHeight(*this); }

// --- CalAnalyteView ------------------------------------------------------------------

namespace {

wxStaticText* Label(wxWindow* parent, wxSizer* sizer, const wxString& text, int id = wxID_ANY) {
  auto* label = new wxStaticText(parent, id, text);
  sizer->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  return label;
}

}  // namespace

CalAnalyteView::CalAnalyteView(wxWindow* parent, CalFormHost* host) : CalView(parent, host, IDD_CALANALYTE) {
  auto* fields = new wxFlexGridSizer(2, wxSize(6, 6));
  fields->AddGrowableCol(1);
  name_ = AddEdit(fields, IDC_AF_NAME, "Name:");
  Label(this, fields, "Element:");
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  element_ = new wxChoice(this, IDC_AF_ELEMENT);
  row->Add(element_, 1, wxALIGN_CENTER_VERTICAL);
  auto* periodic = new wxBitmapButton(this, IDC_AF_PERIODIC,
                                      wxArtProvider::GetBitmap(wxART_FIND, wxART_BUTTON, FromDIP(wxSize(16, 16))));
  periodic->SetToolTip("Periodic Table");
#ifndef ASSAYFORMS_HAVE_PERIODIC_TABLE
  periodic->Disable();
#endif
  row->Add(periodic, 0, wxLEFT, 6);
  fields->Add(row, 1, wxEXPAND);
  stoich_ = AddEdit(fields, IDC_AF_STOICHIOMETRY, "Stoichiometry:");
  Label(this, fields, "Acquisition Template:");
  template_ = new wxChoice(this, IDC_AF_TEMPLATE);
  fields->Add(template_, 1, wxEXPAND);
  BodySizer()->Add(fields, 0, wxEXPAND);

  auto* reporting = new wxStaticBoxSizer(wxVERTICAL, this, "Reporting");
  auto* rf = new wxFlexGridSizer(2, wxSize(6, 6));
  rf->AddGrowableCol(1);
  Label(this, rf, "Reported Units:");
  units_ = new wxChoice(this, IDC_AF_UNITS);
  rf->Add(units_, 1, wxEXPAND);
  max_ = AddEdit(rf, IDC_AF_MAXCONC, "Max. C:", &maxLabel_);
  // AddEdit hands back the label it made; the label gets an id of its own here and SetCLabels
  // later puts the unit into its text.
  maxLabel_->SetId(IDC_AF_MAXLABEL);
  min_ = AddEdit(rf, IDC_AF_MINCONC, "Min. C:", &minLabel_);
  minLabel_->SetId(IDC_AF_MINLABEL);
  reporting->Add(rf, 0, wxEXPAND | wxALL, 4);
  BodySizer()->Add(reporting, 0, wxEXPAND | wxTOP, 6);

  auto* peak = new wxStaticBoxSizer(wxVERTICAL, this, "Peak");
  auto* pf = new wxFlexGridSizer(2, wxSize(6, 6));
  pf->AddGrowableCol(1);
  Label(this, pf, "Line:");
  line_ = new RichLineCombo(this, IDC_AF_LINE);
  pf->Add(line_, 1, wxEXPAND);
  peak_ = AddEdit(pf, IDC_AF_PEAKENERGY, "Peak Energy (keV):");
  width_ = AddEdit(pf, IDC_AF_PEAKWIDTH, "Peak Width (keV):");
  peak->Add(pf, 0, wxEXPAND | wxALL, 4);
  peak->Add(new wxStaticText(this, wxID_ANY, "Lines"), 0, wxLEFT, 4);
  lines_ = new RichLineList(this, IDC_AF_WINDOWLINES, FromDIP(wxSize(200, 90)));
  peak->Add(lines_, 1, wxEXPAND | wxALL, 4);
  BodySizer()->Add(peak, 1, wxEXPAND | wxTOP, 6);
  FinishLayout();

  element_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelchangeElementsym(); });
  periodic->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelanel(); });
  units_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { SetCLabels(); });
  template_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelchangeAcqtemplate(); });
  line_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnSelchangeElementline(); });
  // The list of lines depends on the width, so it is rebuilt when the user leaves the box rather
  // than at each keystroke. Skip lets the text control do its own focus handling as well.
  width_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    event.Skip();
    LoadLines();
  });
}

int CalAnalyteView::GetAnalytePos() const {
  const MaterialCal* cal = GetCalMatl();
  return cal ? SelectedIn(material::ui::MaterialFolder::Analytes, cal->GetNAnalytes()) : -1;
}

// Points into the calibration itself, not to a copy; null when no analyte is selected. A position
// of 0 or more implies a calibration, so GetCalMatl needs no second check.
const material::BaseAnalyteCal* CalAnalyteView::GetAnalyte() const {
  const int p = GetAnalytePos();
  return p >= 0 ? &GetCalMatl()->GetBaseCalAnalyte(static_cast<unsigned>(p)) : nullptr;
}

// Looks up the symbol shown in the box, not edited_.element, in the snapshot taken at the last
// load. Null before the first load or with nothing selected.
const atomdata::Element* CalAnalyteView::SelectedElement() const {
  if (!dbase_ || element_->GetSelection() == wxNOT_FOUND) return nullptr;
  return dbase_->GetElement(std::string_view(element_->GetStringSelection().utf8_string()));
}

// Takes the energy from the peak box, so that box must be filled first. Text that is no number
// counts as 0, which selects the line of lowest energy.
void CalAnalyteView::LoadElementLines() {
  line_->LoadElementLines(SelectedElement(), ParseNumberBox(peak_->GetValue()).value_or(0.0));
}

void CalAnalyteView::LoadLines() {
  lines_->ClearLines();
  const atomdata::Element* element = SelectedElement();
  const int selected = line_->GetSelection();
  if (!element || selected == wxNOT_FOUND) return;
  // The box holds the full width, so half of it counts on each side of the selected line: 0.2 keV
  // around 6.40 lists the lines from 6.30 to 6.50. A width of 0 still lists the selected line
  // itself.
  const double w = ParseNumberBox(width_->GetValue()).value_or(0.0) / 2.0;
  const double e0 = LineEnergyOf(*element, line_->GetData(selected));
  for (unsigned e = 0; e < element->GetNumEdges(); ++e) {
    const atomdata::Edge& edge = element->GetEdge(e);
    for (unsigned j = 0; j < edge.GetNumLines(); ++j)
      if (std::fabs(edge.GetLine(j).energy - e0) <= w) lines_->Add(edge.GetSiegbahnName(j).substr(0, 255), LineItemData(e, j));
  }
}

void CalAnalyteView::UpdateStoichiometry() {
  const std::string symbol = element_->GetStringSelection().utf8_string();
  // A formula the user typed survives as long as the element stays the same. A new element
  // replaces it with one atom of itself, such as "Fe1".
  if (symbol == stoichElement_) return;
  stoichElement_ = symbol;
  stoich_->ChangeValue(wxString::FromUTF8(symbol + "1"));
}

// Only the labels follow the unit. The numbers in the boxes stay as typed and are read in the new
// unit by ReadConcentration.
void CalAnalyteView::SetCLabels() {
  const wxString unit = units_->GetStringSelection();
  minLabel_->SetLabel(AssayFormString(kIdsMinConcLabel, unit));
  maxLabel_->SetLabel(AssayFormString(kIdsMaxConcLabel, unit));
  Layout();
}

void CalAnalyteView::OnSelchangeElementline() {
  const atomdata::Element* element = SelectedElement();
  const int selected = line_->GetSelection();
  // ChangeValue sends no text event, so filling the box from code does not pass for typing.
  if (element && selected != wxNOT_FOUND) peak_->ChangeValue(FormatNumber(LineEnergyOf(*element, line_->GetData(selected))));
  LoadLines();
}

void CalAnalyteView::OnSelchangeElementsym() {
  // Taken before UpdateStoichiometry overwrites stoichElement_; the name test below needs the
  // element that was shown until now.
  const std::string previous = stoichElement_;
  edited_.element = element_->GetStringSelection().utf8_string();
  // A name that is its element's symbol (as a new analyte's is) follows the
  // element chosen, and the tree's label with it; a name of the user's own
  // stays.
  if (!edited_.element.empty() && name_->GetValue().utf8_string() == previous)
    name_->ChangeValue(wxString::FromUTF8(edited_.element));
  if (const MaterialCal* cal = GetCalMatl()) {
    // Works on edited_, so its element must already be the new one. The resulting peak energy goes
    // into the box because LoadElementLines reads it there to select the line.
    cal->AssignStrongestLine(edited_);
    peak_->ChangeValue(FormatNumber(edited_.peakEnergy));
  }
  LoadElementLines();
  UpdateStoichiometry();
  OnSelchangeElementline();
}

void CalAnalyteView::OnSelanel() {
#ifdef ASSAYFORMS_HAVE_PERIODIC_TABLE
  wxString symbol;
  if (!velrix::PickElementOnTable(this, symbol)) return;
  const int entry = element_->FindString(symbol, true);
  if (entry == wxNOT_FOUND) return;
  element_->SetSelection(entry);
  // SetSelection sends no event, so the handler is called directly.
  OnSelchangeElementsym();
#endif
}

void CalAnalyteView::OnSelchangeAcqtemplate() {
  const int s = template_->GetSelection();
  const std::string t = template_->GetStringSelection().utf8_string();
  // Entry 0 is the "unchanged" entry, not a template name, so choosing it returns to the template
  // the analyte was loaded with.
  if (s <= 0) {
    edited_.instrumentName = loadedTemplate_;
    return;
  }
  // The analyte has already left its loaded template in this edit, with any question answered
  // then, so moving on to a third template needs no further one.
  if (edited_.instrumentName != loadedTemplate_) {
    edited_.instrumentName = t;
    return;
  }
  const MaterialCal* cal = GetCalMatl();
  if (!cal) {
    template_->SetSelection(0);
    return;
  }
  // The analyte is about to leave its template: ask when that removes the
  // template with the standards' spectra of it.
  const int position = GetAnalytePos();
  // shared: another analyte still uses the old template. measured: at least one standard has a
  // spectrum of it. The question comes only when the template is measured and not shared.
  bool shared = false, measured = false;
  for (unsigned i = 0; i < cal->GetNAnalytes(); ++i)
    if (static_cast<int>(i) != position && cal->GetBaseCalAnalyte(i).instrumentName == loadedTemplate_) shared = true;
  for (unsigned i = 0; i < cal->GetNStandards(); ++i)
    if (cal->GetCalStandard(i).GetSpectrumNum(loadedTemplate_) >= 0) measured = true;
  if (shared || !measured || AskFormQuestion(AssayFormString(kIdsChangeTemplateQuestion), wxString::FromUTF8(t)))
    edited_.instrumentName = t;
  else
    template_->SetSelection(0);
}

std::optional<double> CalAnalyteView::ReadConcentration(wxTextCtrl* box) {
  const auto value = ReadNumber(box, Caption());
  if (!value) return std::nullopt;
  // 100 wt% in the selected unit.
  const int unit = std::max(0, units_->GetSelection());
  // With 10^4 ppm to 1 wt%, a factor of 10^4 puts the limit for ppm at 10^6.
  const double top = 100.0 * material::GetConcTypeFact(static_cast<material::ConcTypes>(unit));
  if (*value < 0.0 || *value > top) {
    wxString text = material::ui::FormString(material::ui::kIdsNumberRange);
    // Each call replaces only the first "%s" left, so the lower bound must go in before the upper
    // one.
    text.Replace("%s", "0", false);
    text.Replace("%s", FormatNumber(top), false);
    FailText(text, Caption(), box);
    return std::nullopt;
  }
  return value;
}

// A load fills the choices once, then shows the selected analyte. A save refuses at the first bad
// entry, before edited_ or the calibration is touched. Without an analyte both directions succeed
// and store nothing.
bool CalAnalyteView::DoDataExchange(bool save) {
  if (!save) {
    dbase_ = atomdata::GetDBaseSnapshot();
    if (element_->IsEmpty()) {
      SetTitle(AssayFormString(kIdsTitleAnalyte));
#ifdef ASSAYFORMS_HAVE_PERIODIC_TABLE
      velrix::LoadUserElementDatabase();
      dbase_ = atomdata::GetDBaseSnapshot();
#endif
      if (dbase_)
        dbase_->EnumElements([this](const atomdata::Element& e) {
          element_->Append(wxString::FromUTF8(e.symbol));
          return true;
        });
      // The selected index is cast straight to ConcTypes when read back, so the entries must stand
      // in the order of the enumeration.
      for (int type = material::ConcWtPercent; type <= material::ConcPpb; ++type)
        units_->Append(wxString::FromUTF8(material::GetConcTypeStr(static_cast<material::ConcTypes>(type))));
      // Must be the first entry: OnSelchangeAcqtemplate takes index 0 for "keep the template", and
      // each load rewrites its text with the current name.
      template_->Append(AssayFormString(kIdsUnchangedTemplate, ""));
      std::vector<std::string> names;
      GetTemplateList(names);
      for (const std::string& name : names) template_->Append(wxString::FromUTF8(name));
    }
  }
  const int position = GetAnalytePos();
  const material::BaseAnalyteCal* analyte = GetAnalyte();
  if (!save) {
    if (!analyte) {
      template_->SetString(0, AssayFormString(kIdsUnchangedTemplate, ""));
      return true;
    }
    edited_ = *analyte;
    loadedTemplate_ = analyte->instrumentName;
    template_->SetString(0, AssayFormString(kIdsUnchangedTemplate, wxString::FromUTF8(loadedTemplate_)));
    template_->SetSelection(0);
    units_->SetSelection(std::clamp(static_cast<int>(analyte->concType), 0, 2));
    name_->ChangeValue(wxString::FromUTF8(analyte->name));
    stoich_->ChangeValue(wxString::FromUTF8(analyte->stoichiometry));
    peak_->ChangeValue(FormatNumber(analyte->peakEnergy));
    width_->ChangeValue(FormatNumber(analyte->peakWidth));
    max_->ChangeValue(FormatNumber(analyte->maxConc));
    min_->ChangeValue(FormatNumber(analyte->minConc));
    // The loaded name and element let the save tell a real change from the analyte meeting itself
    // in the duplicate checks. stoichElement_ starts at the stored element so that choosing the
    // same one again keeps the stored formula.
    loadedElement_ = stoichElement_ = analyte->element;
    loadedName_ = analyte->name;
    const int entry = analyte->element.empty() ? wxNOT_FOUND : element_->FindString(wxString::FromUTF8(analyte->element), true);
    if (entry != wxNOT_FOUND) {
      element_->SetSelection(entry);
    } else if (analyte->element.empty() && !element_->IsEmpty()) {
      // An analyte without an element is shown with the first one in the list. stoichElement_ is
      // empty here, so the formula is filled in too.
      element_->SetSelection(0);
      UpdateStoichiometry();
    }
    if (analyte->name.empty()) {
      // An unnamed analyte is named after its element: an edit of the
      // calibration, announced as one.
      const std::string name = element_->GetStringSelection().utf8_string();
      name_->ChangeValue(wxString::FromUTF8(name));
      material::BaseAnalyteCal named = *analyte;
      named.name = name;
      // loadedName_ takes the new name as well, or the next save would find the analyte under it
      // and report the name as used.
      edited_.name = loadedName_ = name;
      if (!name.empty() && GetCalHost()) {
        GetCalHost()->SetAnalyte(static_cast<unsigned>(position), named);
        GetCalHost()->SetSelectedLabel(name);
        GetCalHost()->MatlChanged(nullptr, this);
      }
    }
    // Selects the nearest line but leaves the peak energy alone: a stored 6.41 stays beside a line
    // at 6.40 until the user picks a line.
    LoadElementLines();
    LoadLines();
    peak_->ChangeValue(FormatNumber(edited_.peakEnergy));
    SetCLabels();
    return true;
  }
  if (!analyte) return true;
  const wxString caption = Caption();
  const auto peakEnergy = ReadNumber(peak_, caption);
  if (!peakEnergy) return false;
  const auto peakWidth = ReadNumber(width_, caption);
  if (!peakWidth) return false;
  const auto maxConc = ReadConcentration(max_);
  if (!maxConc) return false;
  const auto minConc = ReadConcentration(min_);
  if (!minConc) return false;
  // Starts from edited_ because the template's name is kept only there; the template box may just
  // show its "unchanged" entry.
  material::BaseAnalyteCal edited = edited_;
  edited.name = name_->GetValue().utf8_string();
  edited.element = element_->GetStringSelection().utf8_string();
  edited.stoichiometry = stoich_->GetValue().utf8_string();
  edited.peakEnergy = *peakEnergy;
  edited.peakWidth = *peakWidth;
  edited.concType = static_cast<material::ConcTypes>(std::max(0, units_->GetSelection()));
  edited.maxConc = *maxConc;
  edited.minConc = *minConc;
  const MaterialCal& cal = *GetCalMatl();
  if (edited.name.empty()) return FailText(AssayFormString(kIdsAnalyteNoName), caption, name_);
  // Tested only for a changed name, since the calibration already holds this analyte under the
  // loaded one. The element check below works the same way.
  if (edited.name != loadedName_ && cal.GetAnalyteNum(edited.name) >= 0)
    return FailText(AssayFormString(kIdsAnalyteNameUsed), caption, name_);
  if (edited.element != loadedElement_ && cal.FindElement(edited.element) >= 0)
    return FailText(AssayFormString(kIdsElementUsed), caption, element_);
  // Only the success of the parse matters; the callback accepts each element and keeps nothing.
  if (!atomdata::FetchStoichiometry(edited.stoichiometry, [](const atomdata::Element&, int) { return true; }))
    return FailText(AssayFormString(kIdsBadStoichiometry), caption, stoich_);
  edited_ = edited;
  // An edit that ends where it began is not stored or announced, so leaving the form untouched
  // does not mark the calibration as changed.
  if (edited != *analyte) {
    // The loaded values move on before the host is called, so a save made during the announcement
    // would already compare with the new ones.
    loadedName_ = edited.name;
    loadedElement_ = edited.element;
    loadedTemplate_ = edited.instrumentName;
    if (GetCalHost()) {
      GetCalHost()->SetAnalyte(static_cast<unsigned>(position), edited);
      GetCalHost()->MatlChanged(nullptr, this);
    }
  }
  return true;
}

wxIMPLEMENT_DYNAMIC_CLASS(CalAnalytePane, AssayFormPane);
// The frame creates the pane from this class information, which is why the pane must be a dynamic
// class.
wxClassInfo* GetCalAnalyteViewClass() { return CLASSINFO(CalAnalytePane); }

}  // namespace assay::ui
