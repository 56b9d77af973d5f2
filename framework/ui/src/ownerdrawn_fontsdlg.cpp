/*
 * Runs a page on which the user picks an item and sets its font, size, style, script, colour and
 * effects. Selecting an item fills the controls from it, and that cascades: the face decides the
 * styles and scripts, and every path that finds an item ends in UpdateSample, which writes the
 * controls back into the item and redraws the sample. There is thus no separate apply step here;
 * the items change as the user works. The shared flag filling_ keeps the page's own changes of its
 * controls from starting the handlers again. The styles and scripts on show have parallel vectors
 * with their data, indexed by list position.
 */
#include "kolmmfc/ui/fontsdlg.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <cstdlib>

#include "kolmmfc/ui/docframework.h"

namespace {

// Item and catalogue strings are handled as UTF-8; utf8_string() is the way back.
wxString WxStr(const std::string& s) { return wxString::FromUTF8(s); }

// Marks the page's own changes of its controls, whose notifications the
// handlers ignore, so that only the user's changes run them.
class Guard {
public:
  // Saves the old value instead of assuming false, because guards nest: SetItemSelection holds one
  // while OnSelchangeFontlist takes another, and the inner one must not end the outer one's
  // protection.
  explicit Guard(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~Guard() { flag_ = old_; }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

private:
  bool& flag_;
  bool old_;
};

}  // namespace

FontsDlg::FontsDlg(wxWindow* parent, std::vector<FontSelector>& items, const wxString& helpTopic,
                   std::shared_ptr<const FontCatalogue> catalogue)
    : wxPanel(parent, IDD), items_(items), helpTopic_(helpTopic), catalogue_(std::move(catalogue)) {
  // A caller may pass its own catalogue; a null one is replaced by the installed fonts, so the
  // fill methods need no null check.
  if (!catalogue_) catalogue_ = MakeSystemFontCatalogue();
  CreateControls();

  // Held to the end of the constructor, since the handlers are already bound by CreateControls and
  // the filling below must not run them.
  Guard guard(filling_);
  for (const FontSelector& item : items_) itemList_->Append(WxStr(item.name));
  for (int size : FontsDlgSizes()) sizeBox_->Append(wxString::Format("%d", size));
  // Added in the order of FontsDlgColours, so a position in this list is also an index into that
  // span. NearestColour and StoreFontChoices depend on it.
  for (std::uint32_t colour : FontsDlgColours()) colourList_->AddColour(colour);
  if (!items_.empty()) itemList_->SetSelection(0);
  SetItemSelection();
}

wxBitmap FontsDlg::TabIcon() { return BitmapResources::Instance().Load(IDI_FONTS); }

void FontsDlg::CreateControls() {
  // Puts a caption above a control in the given column; the control takes the column's full width.
  auto labelled = [this](wxSizer* column, const wxString& label, wxWindow* control) {
    column->Add(new wxStaticText(this, wxID_ANY, label), 0, wxLEFT | wxRIGHT | wxTOP, 4);
    column->Add(control, 0, wxEXPAND | wxALL, 4);
  };

  itemList_ = new wxListBox(this, IDC_ITEMLIST, wxDefaultPosition, wxSize(140, 120));
  faceList_ = new wxChoice(this, IDC_FONTLIST);
  sizeBox_ = new wxComboBox(this, IDC_FONTSIZE, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr,
                            wxCB_DROPDOWN);
  styleList_ = new wxChoice(this, IDC_STYLELIST);
  scriptList_ = new wxChoice(this, IDC_SCRIPTLIST);
  colourList_ = new ChooseColourComboBox(this, IDC_COLOUR, wxDefaultPosition, wxSize(100, -1));

  auto* top = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
  labelled(left, "Items", itemList_);
  top->Add(left, 1, wxEXPAND);
  auto* right = new wxBoxSizer(wxVERTICAL);
  labelled(right, "Font", faceList_);
  auto* sizeStyle = new wxBoxSizer(wxHORIZONTAL);
  auto* sizeColumn = new wxBoxSizer(wxVERTICAL);
  labelled(sizeColumn, "Size", sizeBox_);
  auto* styleColumn = new wxBoxSizer(wxVERTICAL);
  labelled(styleColumn, "Style", styleList_);
  sizeStyle->Add(sizeColumn, 0);
  sizeStyle->Add(styleColumn, 1);
  right->Add(sizeStyle, 0, wxEXPAND);
  labelled(right, "Script", scriptList_);
  top->Add(right, 1, wxEXPAND);

  auto* effects = new wxStaticBoxSizer(wxVERTICAL, this, "Effects");
  // The check boxes are children of the static box and not of the page, as are the sample and the
  // description in their own boxes below.
  strikeOut_ = new wxCheckBox(effects->GetStaticBox(), IDC_STRIKEOUT, "Strikeout");
  underline_ = new wxCheckBox(effects->GetStaticBox(), IDC_UNDERLINE, "Underline");
  effects->Add(strikeOut_, 0, wxALL, 2);
  effects->Add(underline_, 0, wxALL, 2);
  auto* colourColumn = new wxBoxSizer(wxVERTICAL);
  labelled(colourColumn, "Colour", colourList_);
  auto* middle = new wxBoxSizer(wxHORIZONTAL);
  middle->Add(effects, 1, wxEXPAND | wxALL, 4);
  middle->Add(colourColumn, 1, wxEXPAND);

  auto* sampleBox = new wxStaticBoxSizer(wxVERTICAL, this, "Sample");
  sample_ = new FontButton(sampleBox->GetStaticBox(), IDC_SAMPLE, "AaBbCcXxYyZz", wxDefaultPosition,
                           wxSize(-1, 60));
  sampleBox->Add(sample_, 1, wxEXPAND | wxALL, 2);
  auto* descriptionBox = new wxStaticBoxSizer(wxVERTICAL, this, "Description of Item");
  description_ = new wxStaticText(descriptionBox->GetStaticBox(), IDC_DESCRIPTION, wxString(),
                                  wxDefaultPosition, wxSize(-1, 36));
  descriptionBox->Add(description_, 1, wxEXPAND | wxALL, 2);

  auto* page = new wxBoxSizer(wxVERTICAL);
  page->Add(top, 1, wxEXPAND);
  page->Add(middle, 0, wxEXPAND);
  page->Add(sampleBox, 0, wxEXPAND | wxALL, 4);
  page->Add(descriptionBox, 0, wxEXPAND | wxALL, 4);
  SetSizerAndFit(page);

  // Wraps a handler so that it tests filling_ when the event arrives, not when it is bound. The
  // handler is copied into the wrapper and so outlives this method.
  auto unlessFilling = [this](auto handler) {
    return [this, handler](wxCommandEvent&) {
      if (!filling_) handler();
    };
  };
  itemList_->Bind(wxEVT_LISTBOX, unlessFilling([this] { SetItemSelection(); }));
  faceList_->Bind(wxEVT_CHOICE, unlessFilling([this] { OnSelchangeFontlist(); }));
  styleList_->Bind(wxEVT_CHOICE, unlessFilling([this] { UpdateSample(); }));
  scriptList_->Bind(wxEVT_CHOICE, unlessFilling([this] { OnSelchangeScriptlist(); }));
  // The size box needs two handlers: typed text is taken as it stands, while a picked entry is
  // read from the list.
  sizeBox_->Bind(wxEVT_TEXT, unlessFilling([this] { OnEditchangeFontsize(); }));
  sizeBox_->Bind(wxEVT_COMBOBOX, unlessFilling([this] { OnSelendokFontsize(); }));
  strikeOut_->Bind(wxEVT_CHECKBOX, unlessFilling([this] { UpdateSample(); }));
  underline_->Bind(wxEVT_CHECKBOX, unlessFilling([this] { UpdateSample(); }));
  colourList_->Bind(wxEVT_COMBOBOX, unlessFilling([this] { UpdateSample(); }));
  // The sheet's Help button and the system's help command.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); }, wxID_HELP);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnHelp(); }, ID_HELP);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); }, ID_HELP);
}

// Returns null when nothing is selected. The pointer leads into items_, so it holds only as long
// as that vector is not resized.
FontSelector* FontsDlg::SelectedItem() {
  int selected = itemList_->GetSelection();
  if (selected == wxNOT_FOUND || selected < 0 || static_cast<size_t>(selected) >= items_.size()) return nullptr;
  return &items_[static_cast<size_t>(selected)];
}

void FontsDlg::FillFontList() {
  faceList_->Clear();
  FontSelector* item = SelectedItem();
  if (!item) return;
  // Only faces that cover the item's character set are offered, so this list has to be refilled
  // whenever the script changes.
  for (const std::string& face : catalogue_->Faces(item->font.lfCharSet)) faceList_->Append(WxStr(face));
}

// Fills the style list and styleData_ in step, so that a list position finds its packed weight and
// slant. Both are cleared first, and both stay empty without an item or a selected face.
void FontsDlg::FillStyleList() {
  styleList_->Clear();
  styleData_.clear();
  FontSelector* item = SelectedItem();
  if (!item || faceList_->GetSelection() == wxNOT_FOUND) return;
  for (const FontStyleEntry& style :
       catalogue_->Styles(faceList_->GetStringSelection().utf8_string(), item->font.lfCharSet)) {
    styleList_->Append(WxStr(style.name));
    styleData_.push_back(::StyleData(style.weight, style.italic));
  }
}

// Keeps scriptData_ in step with the list and selects the item's own character set. If the face
// does not cover it, no script is selected.
void FontsDlg::FillScriptList() {
  scriptList_->Clear();
  scriptData_.clear();
  FontSelector* item = SelectedItem();
  if (!item || faceList_->GetSelection() == wxNOT_FOUND) return;
  for (const FontScriptEntry& script : catalogue_->Scripts(faceList_->GetStringSelection().utf8_string())) {
    scriptList_->Append(WxStr(script.name));
    scriptData_.push_back(script.charSet);
    if (script.charSet == item->font.lfCharSet) scriptList_->SetSelection(static_cast<int>(scriptData_.size() - 1));
  }
}

// Loads the selected item into the controls. The order matters: the character set is settled
// before the faces are listed, and the face is selected before OnSelchangeFontlist fills the
// styles and scripts from it.
void FontsDlg::SetItemSelection() {
  Guard guard(filling_);
  if (FontSelector* item = SelectedItem()) {
    // The script table has no entry for the default character set, so it is replaced by Western;
    // otherwise FillScriptList would find nothing to select.
    if (item->font.lfCharSet == CharSet::Default) item->font.lfCharSet = CharSet::Ansi;
    FillFontList();
    description_->SetLabel(WxStr(item->description));
    // The height's sign is dropped for display: a stored -12 is shown as "12".
    sizeText_ = wxString::Format("%d", std::abs(item->font.lfHeight));
    int listed = sizeBox_->FindString(sizeText_, true);
    if (listed != wxNOT_FOUND) {
      sizeBox_->SetSelection(listed);
    } else {
      // A size that is not in the list is shown as free text. ChangeValue sets it without sending
      // a text event.
      sizeBox_->SetSelection(wxNOT_FOUND);
      sizeBox_->ChangeValue(sizeText_);
    }
    int face = faceList_->FindString(WxStr(item->font.lfFaceName), false);
    // If the item's face is not offered, the first one is taken, and the UpdateSample at the end
    // of the chain stores it in the item.
    faceList_->SetSelection(face != wxNOT_FOUND ? face : (faceList_->IsEmpty() ? wxNOT_FOUND : 0));
    strikeOut_->SetValue(item->font.lfStrikeOut != 0);
    underline_->SetValue(item->font.lfUnderline != 0);
    // A colour outside the list is shown as its nearest entry, which UpdateSample then stores as
    // the item's colour.
    colourList_->SetSelection(NearestColour(FontsDlgColours(), item->colour));
    // The style list still shows the previous item's style: the wanted
    // style of a newly selected item is its own.
    styleList_->Clear();
    styleData_.clear();
  }
  OnSelchangeFontlist();
}

// Keeps the style as close as possible when the face changes: going from a bold italic to a face
// without one picks the nearest style that SelectNearestStyle finds.
void FontsDlg::OnSelchangeFontlist() {
  Guard guard(filling_);
  FontSelector* item = SelectedItem();
  if (!item) return;
  // The wanted style must be read before FillStyleList, which clears the list and its data. With
  // no style selected, the item's own style is wanted.
  int selected = styleList_->GetSelection();
  int wanted = selected != wxNOT_FOUND && static_cast<size_t>(selected) < styleData_.size()
                   ? styleData_[static_cast<size_t>(selected)]
                   : ::StyleData(item->font);
  FillStyleList();
  int nearest = SelectNearestStyle(styleData_, wanted);
  if (nearest >= 0) styleList_->SetSelection(nearest);
  FillScriptList();
  UpdateSample();
}

// Stores the new character set first, then reloads the whole item, because the faces on offer
// depend on it.
void FontsDlg::OnSelchangeScriptlist() {
  FontSelector* item = SelectedItem();
  int selected = scriptList_->GetSelection();
  if (item && selected != wxNOT_FOUND && static_cast<size_t>(selected) < scriptData_.size())
    item->font.lfCharSet = static_cast<uint8_t>(scriptData_[static_cast<size_t>(selected)]);
  SetItemSelection();
}

void FontsDlg::OnEditchangeFontsize() {
  // sizeText_ holds the size that counts, whether it was typed, picked or loaded; UpdateSample
  // reads it and not the box.
  sizeText_ = sizeBox_->GetValue();
  UpdateSample();
}

void FontsDlg::OnSelendokFontsize() {
  int selected = sizeBox_->GetSelection();
  if (selected != wxNOT_FOUND) sizeText_ = sizeBox_->GetString(static_cast<unsigned>(selected));
  UpdateSample();
}

// Writes the controls into the selected item and then draws the sample from the item, so the
// sample shows what was really stored. Called directly, it is not held back by filling_.
void FontsDlg::UpdateSample() {
  FontSelector* item = SelectedItem();
  if (!item) return;
  // With no face on offer there is nothing sensible to store; the item keeps its font and only the
  // sample is redrawn.
  if (!faceList_->IsEmpty()) {
    FontChoices choices;
    choices.face = faceList_->GetStringSelection().utf8_string();
    choices.sizeText = sizeText_.utf8_string();
    int style = styleList_->GetSelection();
    if (style != wxNOT_FOUND && static_cast<size_t>(style) < styleData_.size())
      choices.styleData = styleData_[static_cast<size_t>(style)];
    choices.strikeOut = strikeOut_->GetValue();
    choices.underline = underline_->GetValue();
    choices.colourIndex = colourList_->GetSelection();
    StoreFontChoices(*item, choices);
  }
  sample_->SetLogFont(item->font, item->colour);
  sample_->Refresh(true);
}

void FontsDlg::OnHelp() {
  if (!helpTopic_.empty()) RunHelp(helpTopic_);
}
