/*
 * Implements the views that edit an analyte, a known constituent or a standard, the grid used for
 * concentrations, and the number and message helpers they share. UpdateData(false) copies the
 * selected item into the controls; UpdateData(true) checks the controls, writes the item only if
 * it differs and then tells the host. The item is looked up through the host on each exchange, so
 * views keep no pointer to it. A refused value shows a message, returns false and leaves the
 * stored item as it was.
 */
#include "material/ui/materialforms.h"

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/dcclient.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "atomdata/atomdata.h"
#include "kolmmfc/ui/docframework.h"
#include "material/ui/formstrings.h"
#include "cellix/ui/cellix_window.h"
#include "platform/ui/notify.h"

#if __has_include("velrix/scienceui/browsercommon.h")
#include "velrix/scienceui/browsercommon.h"
#define MATERIALFORMS_HAVE_PERIODIC_TABLE 1
#endif

namespace material::ui {

namespace {

// A function-local static exists from its first use, so a sink can be set even while other static
// objects are still being built.
FormMessageSink& Sink() {
  static FormMessageSink sink;
  return sink;
}

FormQuestionSink& QuestionSink() {
  static FormQuestionSink sink;
  return sink;
}

}  // namespace

// Returns the sink it replaces so that a caller can put it back later. An empty sink restores the
// message box.
FormQuestionSink SetFormQuestionSink(FormQuestionSink sink) {
  FormQuestionSink previous = std::move(QuestionSink());
  QuestionSink() = std::move(sink);
  return previous;
}

// No is the default button, and only an explicit Yes returns true.
bool AskFormQuestion(const wxString& text, const wxString& caption) {
  if (QuestionSink()) return QuestionSink()(text, caption);
  return wxMessageBox(text, caption, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) == wxYES;
}

FormMessageSink SetFormMessageSink(FormMessageSink sink) {
  FormMessageSink previous = std::move(Sink());
  Sink() = std::move(sink);
  return previous;
}

void ShowFormError(const wxString& text, const wxString& caption) {
  if (Sink())
    Sink()(text, caption);
  else
    wxMessageBox(text, caption, wxOK | wxICON_ERROR);
}

// Keeps six significant digits: 12.3456789 becomes "12.3457" and 1234567 becomes "1.23457e+06".
wxString FormatNumber(double value) {
  char buffer[64];
  // snprintf follows LC_NUMERIC, which the application keeps at "C".
  std::snprintf(buffer, sizeof buffer, "%0.6g", value);
  return wxString::FromAscii(buffer);
}

namespace {

// Accepts a number only if it uses up the whole trimmed text. "12abc" and "1,5" stop early and are
// refused, "1e999" is out of range, and "inf" parses but fails the finite test.
std::optional<double> ParseFinite(const wxString& text) {
  const std::string s = text.Strip(wxString::both).utf8_string();
  if (s.empty()) return std::nullopt;
  const char* first = s.data();
  // std::from_chars does not take a leading plus sign, so it is stepped over here.
  if (*first == '+') ++first;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(first, s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

// A box left blank counts as 0, unlike a grid cell. Negative numbers pass.
std::optional<double> ParseNumberBox(const wxString& text) {
  if (text.Strip(wxString::both).empty()) return 0.0;
  return ParseFinite(text);
}

// A blank cell is refused because ParseFinite returns nothing for empty text, and so is a value
// below zero.
std::optional<double> ParseGridValue(const wxString& text) {
  const auto value = ParseFinite(text);
  if (!value || *value < 0.0) return std::nullopt;
  return value;
}

// --- NoMatlView --------------------------------------------------------------

NoMatlView::NoMatlView(wxWindow* parent, MaterialFormHost* host) : NoMatlView(parent, host, IDD_NOMATL) {
  // The delegated constructor leaves the layout open, since derived views still have controls to
  // add. The plain view has none and can finish at once.
  FinishLayout();
}

NoMatlView::NoMatlView(wxWindow* parent, MaterialFormHost* host, int dialogId)
    : wxPanel(parent, wxID_ANY), host_(host), dialogId_(dialogId) {
  Build();
}

NoMatlView::~NoMatlView() = default;

// Sets up the title banner and an empty body below it. Derived constructors fill the body through
// BodySizer() and then call FinishLayout.
void NoMatlView::Build() {
  titleFont_ = wxFont(wxFontInfo(16).FaceName("Arial"));
  auto* top = new wxBoxSizer(wxVERTICAL);
  titleButton_ = new StaticButton(this, IDC_TITLE_BANNER, FormString(kIdsFormEmpty), wxDefaultPosition,
                                  FromDIP(wxSize(360, 40)));
  titleButton_->SetFont(titleFont_);
  top->Add(titleButton_, 0, wxEXPAND | wxALL, 8);
  body_ = new wxBoxSizer(wxVERTICAL);
  top->Add(body_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizer(top);
}

// Takes the minimum size from the controls present at this moment, so it has to come after the
// last one is added.
void NoMatlView::FinishLayout() { GetSizer()->SetSizeHints(this); }

// With save true the result tells whether the input was accepted; a caller must not move on from
// the form when it is false.
bool NoMatlView::UpdateData(bool save) { return DoDataExchange(save); }

// Handles only the help command, and only for a view that has a topic. False leaves the command to
// someone else.
bool NoMatlView::OnCommand(int command) {
  const char* topic = GetHelpTopic();
  if (command != kIdCmdFormHelp || topic == nullptr) return false;
  RunHelp(topic);
  return true;
}

// Derived views call this first. On loading it resets the title to "Empty", which then stays if no
// matching item is selected.
bool NoMatlView::DoDataExchange(bool save) {
  if (!save) {
    titleButton_->SetFont(titleFont_);
    SetTitle(FormString(kIdsFormEmpty));
  }
  return true;
}

void NoMatlView::SetTitle(const wxString& text) {
  titleButton_->SetLabel(text);
  titleButton_->Refresh();
}

wxString NoMatlView::GetTitle() const { return titleButton_->GetLabel(); }

// Adds two cells, label and box, so the sizer needs two columns for each call to fill one row.
// labelOut is for callers that change the label later.
wxTextCtrl* NoMatlView::AddEdit(wxSizer* sizer, int id, const wxString& label, wxStaticText** labelOut) {
  auto* text = new wxStaticText(this, wxID_ANY, label);
  if (labelOut) *labelOut = text;
  sizer->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  auto* box = new wxTextCtrl(this, id);
  sizer->Add(box, 1, wxEXPAND);
  return box;
}

// Always returns false, so a failed check can report and leave in one return statement.
bool NoMatlView::FailText(const wxString& text, const wxString& caption, wxWindow* control) {
  ShowFormError(text, caption);
  // Focus only goes back to a control the user can see.
  if (control && control->IsShownOnScreen()) control->SetFocus();
  return false;
}

bool NoMatlView::Fail(int messageId, const wxString& caption, wxWindow* control) {
  return FailText(FormString(messageId), caption, control);
}

// Shows the message itself on bad input; the caller only has to stop when the result is empty.
std::optional<double> NoMatlView::ReadNumber(wxTextCtrl* box, const wxString& caption) {
  const auto value = ParseNumberBox(box->GetValue());
  if (!value) FailText(FormString(kIdsBadNumber), caption, box);
  return value;
}

// Turns the host's selection into an index that is valid for a list of count entries, or -1. With
// three entries, position 2 is returned and position 3 gives -1, which guards against a tree and
// material that are briefly out of step.
int BaseMaterialFormView::SelectedIn(MaterialFolder folder, unsigned count) const {
  if (!GetHost() || !GetMatl() || GetHost()->GetSelectedFolder() != folder) return -1;
  const int position = GetHost()->GetSelectedPosition();
  return position >= 0 && static_cast<unsigned>(position) < count ? position : -1;
}

// --- validation ----------------------------------------------------------------

int CheckAnalyte(const BaseMaterial& material, const Analyte& edited, const std::string& loadedName,
                 const std::string& loadedElement) {
  // The result is the id of the first refusal's message, or 0 if the analyte can be stored. The
  // name is tested before the element.
  if (edited.name.empty()) return kIdsAnalyteNoName;
  // The stored analyte is still in the material under its loaded name, so an unchanged name would
  // find itself. Loaded as "Fe" and still "Fe", it passes; changed to "Cu" while another analyte
  // is called "Cu", it is refused.
  if (edited.name != loadedName && material.GetAnalyteNum(edited.name) >= 0) return kIdsAnalyteNameUsed;
  if (edited.element != loadedElement && material.FindElement(edited.element) >= 0) return kIdsElementUsed;
  return 0;
}

// Follows the same rule as the analyte check: 0 means accepted, and the name the standard was
// loaded with is exempt from the search for duplicates.
int CheckStandardName(const BaseMaterial& material, const std::string& name, const std::string& loadedName) {
  if (name.empty()) return kIdsStandardNoName;
  if (name != loadedName && material.GetStandardNum(name) >= 0) return kIdsStandardNameUsed;
  return 0;
}

// --- AnalyteView -------------------------------------------------------------------

AnalyteView::AnalyteView(wxWindow* parent, MaterialFormHost* host)
    : BaseMaterialFormView(parent, host, IDD_ANALYTE) {
  auto* fields = new wxFlexGridSizer(2, wxSize(6, 6));
  fields->AddGrowableCol(1);
  name_ = AddEdit(fields, IDC_ANALYTE_NAME, "Name:");
  fields->Add(new wxStaticText(this, wxID_ANY, "Element:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  element_ = new wxChoice(this, IDC_ANALYTE_ELEMENT);
  row->Add(element_, 1, wxALIGN_CENTER_VERTICAL);
  auto* periodic = new wxBitmapButton(this, IDC_ANALYTE_PERIODIC,
                                      wxArtProvider::GetBitmap(wxART_FIND, wxART_BUTTON, FromDIP(wxSize(16, 16))));
  periodic->SetToolTip("Periodic Table");
  row->Add(periodic, 0, wxLEFT, 6);
  fields->Add(row, 1, wxEXPAND);
  stoich_ = AddEdit(fields, IDC_STOICHIOMETRY, "Stoichiometry:");
  BodySizer()->Add(fields, 0, wxEXPAND);
  FinishLayout();
  element_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateStoichiometry(); });
  periodic->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelanel(); });
}

// The pointer leads into the material itself, so writing through it changes the material. It is
// null when no analyte is selected.
Analyte* AnalyteView::GetAnalyte() const {
  BaseMaterial* material = GetMatl();
  const int i = material ? SelectedIn(MaterialFolder::Analytes, material->GetNAnalytes()) : -1;
  return i >= 0 ? &material->GetAnalyte(static_cast<unsigned>(i)) : nullptr;
}

// Choosing Fe proposes "Fe1". Choosing the same element again returns early, which keeps a
// stoichiometry such as "Fe2O3" that the user has typed.
void AnalyteView::UpdateStoichiometry() {
  const std::string symbol = element_->GetStringSelection().utf8_string();
  if (symbol == stoichElement_) return;
  stoichElement_ = symbol;
  stoich_->ChangeValue(wxString::FromUTF8(symbol + "1"));
}

void AnalyteView::OnSelanel() {
#ifdef MATERIALFORMS_HAVE_PERIODIC_TABLE
  wxString symbol;
  if (!velrix::PickElementOnTable(this, symbol)) return;
  // The match is case-sensitive because element symbols differ by case, as Co does from CO. A
  // symbol missing from the list leaves the choice as it is.
  const int entry = element_->FindString(symbol, true);
  if (entry != wxNOT_FOUND) {
    element_->SetSelection(entry);
    // SetSelection sends no wxEVT_CHOICE, so the handler bound in the constructor does not run and
    // the update is made here.
    UpdateStoichiometry();
  }
#endif
}

bool AnalyteView::DoDataExchange(bool save) {
  NoMatlView::DoDataExchange(save);
  // The element list is filled on the first load only; later loads find it filled and reuse it.
  if (!save && element_->IsEmpty()) {
#ifdef MATERIALFORMS_HAVE_PERIODIC_TABLE
    velrix::LoadUserElementDatabase();
#endif
    atomdata::GetDBaseSnapshot()->EnumElements([this](const atomdata::Element& e) {
      element_->Append(wxString::FromUTF8(e.symbol));
      return true;
    });
  }
  Analyte* analyte = GetAnalyte();
  // With no analyte selected there is nothing to check, so a save succeeds too.
  if (!analyte) return true;
  if (!save) {
    SetTitle(FormString(kIdsFormAnalyte));
    name_->ChangeValue(wxString::FromUTF8(analyte->name));
    stoich_->ChangeValue(wxString::FromUTF8(analyte->stoichiometry));
    // stoichElement_ is set along with the loaded element so that UpdateStoichiometry can tell a
    // real change of element from a repeated choice.
    element_loaded_ = stoichElement_ = analyte->element;
    loadedName_ = analyte->name;
    // An analyte without an element is shown with the first entry of the list. stoichElement_ is
    // empty here, so the stoichiometry box is filled as well. The analyte's element stays empty
    // until a save, which then checks the proposed element as a changed one.
    if (analyte->element.empty() && !element_->IsEmpty()) {
      element_->SetSelection(0);
      UpdateStoichiometry();
    }
    const int entry = element_->FindString(wxString::FromUTF8(analyte->element), true);
    if (entry != wxNOT_FOUND) element_->SetSelection(entry);
    // A nameless analyte takes the symbol of the chosen element. This is written to the analyte
    // during loading, and loadedName_ follows so that the next save does not see the name as a
    // duplicate of itself.
    if (analyte->name.empty()) {
      const std::string name = element_->GetStringSelection().utf8_string();
      name_->ChangeValue(wxString::FromUTF8(name));
      analyte->name = loadedName_ = name;
      if (GetHost()) GetHost()->SetSelectedLabel(name);
    }
    return true;
  }
  Analyte edited(name_->GetValue().utf8_string(), element_->GetStringSelection().utf8_string(),
                 stoich_->GetValue().utf8_string());
  const int refusal = CheckAnalyte(*GetMatl(), edited, loadedName_, element_loaded_);
  // Focus goes to the control at fault: the element choice for a used element, the name box for
  // either name refusal.
  if (refusal != 0) return Fail(refusal, GetLabel(), refusal == kIdsElementUsed ? static_cast<wxWindow*>(element_) : name_);
  if (edited != *analyte) {
    // Only the analyte's own fields: a calibrated analyte keeps the rest.
    static_cast<Analyte&>(*analyte) = edited;
    // The loaded values move on with the save. Otherwise a second save of the same form would
    // compare with the old name and find the analyte itself as a duplicate.
    element_loaded_ = edited.element;
    loadedName_ = edited.name;
    if (GetHost()) GetHost()->MatlChanged(nullptr, this);
  }
  return true;
}

// --- KnownView -----------------------------------------------------------------------

KnownView::KnownView(wxWindow* parent, MaterialFormHost* host) : BaseMaterialFormView(parent, host, IDD_KNOWN) {
  auto* fields = new wxFlexGridSizer(2, wxSize(6, 6));
  fields->AddGrowableCol(1);
  stoich_ = AddEdit(fields, IDC_STOICHIOMETRY, "Stoichiometry:");
  conc_ = AddEdit(fields, IDC_KNOWN_CONC, "Concentration (wt%):");
  BodySizer()->Add(fields, 0, wxEXPAND);
  FinishLayout();
}

// Null unless an entry of the knowns folder is selected and its position exists in the material.
KnownConstituent* KnownView::GetKnown() const {
  BaseMaterial* material = GetMatl();
  const int i = material ? SelectedIn(MaterialFolder::Knowns, material->GetNKnowns()) : -1;
  return i >= 0 ? &material->GetKnown(static_cast<unsigned>(i)) : nullptr;
}

bool KnownView::DoDataExchange(bool save) {
  NoMatlView::DoDataExchange(save);
  KnownConstituent* known = GetKnown();
  if (!known) return true;
  if (!save) {
    SetTitle(FormString(kIdsFormKnown));
    stoich_->ChangeValue(wxString::FromUTF8(known->stoichiometry));
    conc_->ChangeValue(FormatNumber(known->concentration));
    return true;
  }
  const wxString caption = wxString::FromUTF8(GetMatl()->name);
  KnownConstituent edited;
  edited.stoichiometry = stoich_->GetValue().utf8_string();
  // The parser serves only as a check here. The callback accepts each element and count without
  // using them, and a false result refuses the text.
  if (!atomdata::FetchStoichiometry(edited.stoichiometry, [](const atomdata::Element&, int) { return true; }))
    return Fail(kIdsBadKnownStoich, caption, stoich_);
  // A blank concentration is read as 0. The stored constituent is untouched until both fields have
  // passed.
  const auto concentration = ReadNumber(conc_, caption);
  if (!concentration) return false;
  edited.concentration = *concentration;
  if (edited != *known) {
    *known = edited;
    if (GetHost()) GetHost()->MatlChanged(nullptr, this);
  }
  return true;
}

// --- FormGrid ---------------------------------------------------------------------------

bool FormGrid::Create(wxWindow* parent, int id, const wxSize& size, unsigned columns, int selectMode,
                      Columns cells) {
  // The grid holds no values of its own. It asks these callbacks for texts, values and widths and
  // hands edits to them, so whatever they capture must live as long as the grid is used.
  cells_ = std::move(cells);
  columns_ = columns;
  if (!grid_.Create(wxVSCROLL | wxBORDER_SUNKEN, wxRect(wxPoint(0, 0), size), parent, id)) return false;
  // Drawing stays off until the properties and columns are set, so the half-built grid is not
  // painted.
  grid_.SetDrawMode(false);
  cellix::CellixProperties props;
  // The current properties are read first, so those not changed below keep their values.
  grid_.GetGridProperties(&props);
  props.vertLines = true;
  props.horzLines = false;
  const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  props.backColour = cellix::CellixRGB(window.Red(), window.Green(), window.Blue());
  props.resizeCols = true;
  props.resizeRows = false;
  props.selectMode = selectMode;
  props.multiSelect = props.autoHideVScroll = props.autoHideHScroll = props.showFocusHeaders = true;
  props.rowHeaderStyle = props.colHeaderStyle = 1;
  grid_.SetGridProperties(&props);
  grid_.SetNumCols(columns);
  grid_.SetColResize(0, false);
  grid_.SetDrawMode(true);
  // The columns are fitted again whenever the window changes size; Skip lets the normal size
  // handling run too. The lambda holds this, so the FormGrid must stay at its address while the
  // window exists.
  grid_.GetWindow()->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    SetDimensions();
  });
  return true;
}

void FormGrid::LoadTable(unsigned analytes) {
  if (!GetWindow()) return;
  grid_.SetDrawMode(false);
  // Row 0 is the heading, so four analytes need five rows and an empty table still has one.
  grid_.SetNumRows(analytes + 1);
  SetDimensions();
  grid_.SetDrawMode(true);
}

// Sets the count only. The widths are shared out again at the next SetDimensions, for instance
// through LoadTable.
void FormGrid::SetColumns(unsigned columns) {
  columns_ = columns;
  if (GetWindow()) grid_.SetNumCols(columns);
}

void FormGrid::SetDimensions() {
  wxWindow* window = GetWindow();
  if (!window) return;
  grid_.SetDrawMode(false);
  const int width = window->GetClientSize().x;
  std::vector<int> widths;
  if (cells_.widths)
    cells_.widths(width, widths);
  else
    widths.assign(columns_, width / static_cast<int>(std::max(1u, columns_)));
  // Surplus widths from the callback are ignored, and no column becomes narrower than one pixel.
  for (unsigned c = 0; c < widths.size() && c < columns_; ++c) grid_.SetColWidth(static_cast<int>(c), std::max(1, widths[c]));
  const int h = std::abs(window->GetParent()->GetCharHeight());
  // A row is one and a half times the character height in whole pixels: 16 gives 24, and 15 gives
  // 22.
  for (unsigned r = 0; r < grid_.GetNumRows(); ++r) grid_.SetRowHeight(static_cast<int>(r), 3 * h / 2);
  window->Refresh(false);
  grid_.SetDrawMode(true);
}

void FormGrid::RedrawCell(int row, int column) { grid_.RedrawCell(row, column, false); }

// Row 0 is answered by the title callback, the rest by the text callback. A missing callback gives
// an empty cell.
wxString FormGrid::CellText(int row, int column) const {
  if (row == 0) return cells_.title ? cells_.title(column) : wxString();
  return cells_.text ? cells_.text(row, column) : wxString();
}

// Paints one cell in one of three ways: centred semibold text in the heading row, plain button
// text in column 0, and a filled background for the data cells.
void FormGrid::DrawCell(wxDC& dc, const wxRect& rect, int row, int column, unsigned state) {
  wxWindow* parent = GetWindow()->GetParent();
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  if (row == 0) {
    wxFont font = parent->GetFont();
    font.SetWeight(wxFONTWEIGHT_SEMIBOLD);
    dc.SetFont(font);
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    const wxString title = CellText(0, column);
    const wxSize extent = dc.GetTextExtent(title);
    dc.DrawText(title, rect.x + (rect.width - extent.x) / 2, rect.y + (rect.height - extent.y) / 2);
    return;
  }
  dc.SetFont(parent->GetFont());
  const bool selected = (state & cellix::ODS_SELECTED) != 0;
  wxColour textColour;
  if (column == 0) {
    textColour = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
  } else {
    // Shading wins over selection for the background, while the text colour depends on selection
    // alone.
    const bool shaded = cells_.shaded && cells_.shaded(row, column);
    const wxColour fill = wxSystemSettings::GetColour(
        shaded ? wxSYS_COLOUR_BTNSHADOW : selected ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_WINDOW);
    dc.SetBrush(wxBrush(fill));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(rect);
    textColour = wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_WINDOWTEXT);
  }
  dc.SetTextForeground(textColour);
  const wxString text = CellText(row, column);
  const wxSize extent = dc.GetTextExtent(text);
  dc.DrawText(text, rect.x + 5, rect.y + (rect.height - extent.y) / 2);
  // The dotted focus frame is for data cells; column 0 acts as a row heading and gets none.
  if (column > 0 && (state & cellix::ODS_FOCUS)) {
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(textColour, 1, wxPENSTYLE_DOT));
    dc.DrawRectangle(wxRect(rect).Deflate(1));
  }
}

// Row 0 and column 0 are never editable. A storeText callback receives the raw text and decides on
// it alone; otherwise the text must pass ParseGridValue, so blanks and negative numbers are
// refused before store sees them.
bool FormGrid::ApplyEdit(int row, int column, const wxString& text) {
  if (row < 1 || column < 1 || (cells_.editable && !cells_.editable(row, column))) return false;
  if (cells_.storeText) return cells_.storeText(row, column, text);
  const auto value = ParseGridValue(text);
  if (!value) return false;
  if (cells_.store) cells_.store(row, column, *value);
  return true;
}

bool FormGrid::OnNotify(platform::ui::ControlNotifyEvent& event) {
  // False means that the event came from another control, and the owner can then pass it on.
  if (!GetWindow() || event.Sender() != GetWindow()) return false;
  // The same test as in ApplyEdit, so an editor is not opened on a cell whose text would be
  // refused for its position.
  const auto editable = [this](int row, int column) {
    return row >= 1 && column >= 1 && (!cells_.editable || cells_.editable(row, column));
  };
  switch (event.Code()) {
    case cellix::CELLIX_DRAWITEM: {
      const auto& item = *event.Record<cellix::CellixDrawItem>();
      // The drawing record carries the row in its item and the column in itemData.
      DrawCell(*item.dc, item.rcItem.ToWx(), item.item->row, item.itemData, item.itemState);
      event.SetReply(1);
      break;
    }
    case cellix::CELLIX_DBLCLICK: {
      const auto& n = *event.Record<cellix::CellixMouseNotify>();
      event.SetReply(editable(n.row, n.col) ? 1 : 0);
      break;
    }
    case cellix::CELLIX_CHAR: {
      const auto& n = *event.Record<cellix::CellixCharNotify>();
      // Typing on a focused cell opens the editor and replaces its content with the typed
      // character. Enter opens it too but leaves the content for editing. The edit control is
      // fetched only after StartEdit has succeeded.
      if (editable(n.focusRow, n.focusCol) && grid_.StartEdit()) {
        wxTextCtrl* edit = grid_.GetEdit();
        if (edit && n.unicode != '\r' && n.unicode != '\n') {
          edit->ChangeValue(wxString(n.unicode));
          edit->SetInsertionPointEnd();
        }
      }
      event.SetReply(0);
      break;
    }
    case cellix::CELLIX_EDITSTART: {
      const auto& n = *event.Record<cellix::CellixEditNotify>();
      if (!editable(n.row, n.col) || !n.edit) {
        event.SetReply(0);
        break;
      }
      // editText has priority over editValue; with neither callback the editor starts at 0.
      n.edit->ChangeValue(cells_.editText   ? cells_.editText(n.row, n.col)
                          : FormatNumber(cells_.editValue ? cells_.editValue(n.row, n.col) : 0.0));
      n.edit->SetMargins(4, 4);
      // With everything selected, the first key typed replaces the old value.
      n.edit->SelectAll();
      n.edit->ShowPosition(n.edit->GetLastPosition());
      event.SetReply(1);
      break;
    }
    case cellix::CELLIX_EDITEND: {
      const auto& n = *event.Record<cellix::CellixEditNotify>();
      // The result is not needed: refused text is dropped, and the redraw below shows the stored
      // value again.
      if (!n.cancel && n.edit) ApplyEdit(n.row, n.col, n.edit->GetValue());
      RedrawCell(n.row, n.col);
      // Enter goes on to the next row's cell of the column, where typing
      // edits it, as a list of values is typed.
      if (n.enter && !n.cancel && n.row + 1 < static_cast<int>(grid_.GetNumRows()) && editable(n.row + 1, n.col))
        grid_.SetCellFocus(n.row + 1, n.col);
      event.SetReply(1);
      break;
    }
    default:
      // Unhandled codes are skipped here, so the owner need not do so although the result is true.
      event.Skip();
      break;
  }
  return true;
}

// --- StandardView ----------------------------------------------------------------------------

StandardView::StandardView(wxWindow* parent, MaterialFormHost* host)
    : BaseMaterialFormView(parent, host, IDD_STANDARD) {
  auto* fields = new wxFlexGridSizer(2, wxSize(6, 6));
  fields->AddGrowableCol(1);
  name_ = AddEdit(fields, IDC_STANDARD_NAME, "Name:");
  thickness_ = AddEdit(fields, IDC_THICKNESS, "Thickness (nm):", &thicknessLabel_);
  // AddEdit creates labels without a fixed id. These two are given one so that they can be found
  // by it.
  thicknessLabel_->SetId(IDC_THICKNESS_LABEL);
  thicknessError_ = AddEdit(fields, IDC_THICKNESS_ERROR, "Thickness Error (nm):", &thicknessErrorLabel_);
  thicknessErrorLabel_->SetId(IDC_THICKNESS_ERROR_LABEL);
  density_ = AddEdit(fields, IDC_DENSITY, wxString::FromUTF8("Density (g/cm\xC2\xB3):"));
  BodySizer()->Add(fields, 0, wxEXPAND);

  // The callbacks work on standard_, a copy of the stored standard. Grid edits therefore reach the
  // material only through a save and are replaced by the stored values on the next load.
  FormGrid::Columns cells;
  cells.title = [](int column) {
    static const int ids[] = {kIdsFormStandard, kIdsColumnC, kIdsColumnCError};
    return column >= 0 && column < 3 ? FormString(ids[column]) : wxString();
  };
  cells.text = [this](int row, int column) -> wxString {
    const BaseMaterial* material = GetMatl();
    // Row 1 belongs to analyte 0, since row 0 is the heading.
    const unsigned i = static_cast<unsigned>(row - 1);
    if (!material || i >= material->GetNAnalytes()) return {};
    if (column == 0) return wxString::FromUTF8(material->GetAnalyte(i).name);
    return FormatNumber(column == 1 ? standard_.GetC(i) : standard_.GetCError(i));
  };
  cells.editValue = [this](int row, int column) {
    const unsigned i = static_cast<unsigned>(row - 1);
    return column == 1 ? standard_.GetC(i) : standard_.GetCError(i);
  };
  cells.store = [this](int row, int column, double value) {
    const unsigned i = static_cast<unsigned>(row - 1);
    // SetC takes the concentration and its error together, so the one not edited is passed back
    // unchanged.
    if (column == 1)
      standard_.SetC(i, value, standard_.GetCError(i));
    else
      standard_.SetC(i, standard_.GetC(i), value);
    // Keeps the total below the grid in step with each accepted edit.
    SetTotalC(standard_);
  };
  // No editable callback is given, so every cell outside the heading row and column 0 can be
  // edited.
  grid_.Create(this, IDC_STANDARD_GRID, FromDIP(wxSize(360, 150)), 3, 0, std::move(cells));
  if (grid_.GetWindow()) BodySizer()->Add(grid_.GetWindow(), 1, wxEXPAND | wxTOP, 6);

  auto* totals = new wxBoxSizer(wxHORIZONTAL);
  totals->Add(new wxStaticText(this, wxID_ANY, "Total Concentration (wt%):"), 0, wxRIGHT, 6);
  total_ = new wxStaticText(this, IDC_TOTAL_CONC, "");
  totals->Add(total_, 1);
  BodySizer()->Add(totals, 0, wxEXPAND | wxTOP, 6);
  FinishLayout();
  // Notifications that the grid does not recognise as its own are skipped so that they can travel
  // on.
  Bind(platform::ui::EVT_CONTROL_NOTIFY, [this](platform::ui::ControlNotifyEvent& event) {
    if (!grid_.OnNotify(event)) event.Skip();
  });
}

Standard* StandardView::GetStandard() const {
  BaseMaterial* material = GetMatl();
  const int i = material ? SelectedIn(MaterialFolder::Standards, material->GetNStandards()) : -1;
  return i >= 0 ? &material->GetStandard(static_cast<unsigned>(i)) : nullptr;
}

// Sums the concentrations without their errors: 60 and 40 show as 100. The sum is for display and
// is not checked.
void StandardView::SetTotalC(const Standard& standard) {
  double sum = 0.0;
  for (unsigned i = 0; i < standard.GetNAnalytes(); ++i) sum += standard.GetC(i);
  total_->SetLabel(FormatNumber(sum));
}

namespace {

wxString UnitLabel(int id, const char* unit) {
  wxString label = FormString(id);
  // Replaces the placeholder as plain text, so "Thickness (%s):" with "nm" becomes "Thickness
  // (nm):" and other characters keep no special meaning.
  label.Replace("%s", wxString::FromUTF8(unit));
  return label;
}

}  // namespace

bool StandardView::DoDataExchange(bool save) {
  NoMatlView::DoDataExchange(save);
  // Cuts the grid down to its heading before the selection is known, so rows of the previous
  // standard do not remain if none is selected now.
  if (!save) grid_.LoadTable(0);
  Standard* stored = GetStandard();
  if (!stored) return true;
  BaseMaterial& material = *GetMatl();
  if (!save) {
    SetTitle(FormString(kIdsFormStandard));
    standard_ = *stored;
    loadedName_ = stored->name;
    name_->ChangeValue(wxString::FromUTF8(stored->name));
    // The factor converts from the stored unit to the displayed one and depends on the density.
    // With a factor of 10, a stored 2.5 is shown as 25.
    const double f = material.GetThickUnitsMul(stored->density);
    thickness_->ChangeValue(FormatNumber(f * stored->thickness));
    thicknessError_->ChangeValue(FormatNumber(f * stored->thicknessError));
    const char* unit = material.GetThickUnitsStr(stored->density);
    thicknessLabel_->SetLabel(UnitLabel(kIdsThicknessLabel, unit));
    thicknessErrorLabel_->SetLabel(UnitLabel(kIdsThicknessErrorLabel, unit));
    density_->ChangeValue(FormatNumber(stored->density));
    grid_.LoadTable(material.GetNAnalytes());
    SetTotalC(standard_);
    return true;
  }
  const std::string name = name_->GetValue().utf8_string();
  const int refusal = CheckStandardName(material, name, loadedName_);
  if (refusal != 0) return Fail(refusal, GetLabel(), name_);
  // All three numbers are read before any is copied, so one bad box leaves the fields of standard_
  // as they were.
  const auto thickness = ReadNumber(thickness_, GetLabel());
  if (!thickness) return false;
  const auto thicknessError = ReadNumber(thicknessError_, GetLabel());
  if (!thicknessError) return false;
  const auto density = ReadNumber(density_, GetLabel());
  if (!density) return false;
  // The boxes show the thickness in the unit of the stored density.
  const double f = material.GetThickUnitsMul(stored->density);
  standard_.name = name;
  // Reverses the conversion made on loading: with a factor of 10, a typed 30 is stored as 3.
  standard_.thickness = *thickness / f;
  standard_.thicknessError = *thicknessError / f;
  standard_.density = *density;
  // standard_ already holds the grid edits, so a changed concentration alone is enough to store
  // the standard and notify the host.
  if (standard_ != *stored) {
    *stored = standard_;
    loadedName_ = name;
    if (GetHost()) GetHost()->MatlChanged(nullptr, this);
  }
  return true;
}

}  // namespace material::ui
