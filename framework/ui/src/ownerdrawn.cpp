/*
 * Implements controls that paint themselves: buttons for fonts, colours, text and bitmaps, and a
 * combo box of colour swatches, along with font conversion and folder choosing. OwnerDrawButton
 * turns mouse and key input into an ordinary button event, and its paint handler and Render both
 * go through DrawItem, which the derived classes supply. A click opens no dialog by itself;
 * FontButton and ColourButton do that in Edit, which stores the choice only when the user confirms
 * it. Bitmaps are looked up by number in a shared registry of loaders, so a loader has to be added
 * before SetBitmap or SetMask can find its pictures.
 */
#include "kolmmfc/ui/ownerdrawn.h"

#include <wx/colordlg.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/fontdata.h>
#include <wx/fontdlg.h>
#include <wx/settings.h>

#include <algorithm>
#include <cstdlib>

#include "kolmmfc/ui/fontchoice.h"

using platform::ui::GetSysColour;
using platform::ui::MulDiv;
using platform::ui::SysColour;
using platform::ui::ToWxColour;

// --- Bitmap resources ------------------------------------------------------

BitmapResources& BitmapResources::Instance() {
  // Created on the first call, which C++ makes safe even if several threads arrive together, and
  // shared by the whole process.
  static BitmapResources resources;
  return resources;
}

// A module that is already known has its loader replaced in place, so it keeps its position in the
// order in which Load asks.
void BitmapResources::Add(const std::string& module, Loader loader) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [name, existing] : modules_)
    if (name == module) {
      existing = std::move(loader);
      return;
    }
  modules_.emplace_back(module, std::move(loader));
}

// Removing a name that was not added does nothing.
void BitmapResources::Remove(const std::string& module) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(modules_, [&](const auto& entry) { return entry.first == module; });
}

// Asks the loaders in the order their modules were added and returns the first valid bitmap, or an
// invalid one if none has the number. The loaders are copied under the lock and called after it is
// released: the mutex is not recursive, so a loader that used this registry would otherwise
// deadlock. A loader removed in the meantime may therefore still be called from the copy.
wxBitmap BitmapResources::Load(int id) const {
  std::vector<Loader> loaders;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : modules_) loaders.push_back(entry.second);
  }
  for (const Loader& loader : loaders) {
    if (!loader) continue;
    wxBitmap bitmap = loader(id);
    if (bitmap.IsOk()) return bitmap;
  }
  return wxBitmap();
}

// --- Drawing helpers -------------------------------------------------------

void DrawAlignedText(wxDC& dc, const wxString& text, const wxPoint& pos, int align) {
  // The given point is the anchor, while DrawText wants the top left corner. With y 50, height 16
  // and descent 4, a baseline alignment draws from 50 - (16 - 4) = 38.
  wxCoord width = 0, height = 0, descent = 0;
  dc.GetTextExtent(text, &width, &height, &descent);
  int x = pos.x, y = pos.y;
  // Center is compared as a whole mask and before Right, so a value made of several bits counts
  // only when all of them are set. Baseline and Bottom are treated the same way.
  if ((align & TextAlign::Center) == TextAlign::Center)
    x -= width / 2;
  else if (align & TextAlign::Right)
    x -= width;
  if ((align & TextAlign::Baseline) == TextAlign::Baseline)
    y -= height - descent;
  else if (align & TextAlign::Bottom)
    y -= height;
  dc.DrawText(text, x, y);
}

wxFont MakeFontFromLogFont(const LogFont& font) {
  wxFontInfo info;
  // The height's absolute value is taken as a size in points, so -11 and 11 both give 11 points; 0
  // falls back to the size of the normal font.
  if (font.lfHeight != 0) info = wxFontInfo(static_cast<double>(std::abs(font.lfHeight)));
  else info = wxFontInfo(wxNORMAL_FONT->GetFractionalPointSize());
  if (!font.lfFaceName.empty()) info.FaceName(wxString::FromUTF8(font.lfFaceName));
  info.Italic(font.lfItalic != 0).Underlined(font.lfUnderline != 0).Strikethrough(font.lfStrikeOut != 0);
  wxFont made(info);
  // A weight of zero or less means no preference and becomes normal; others are held to the range
  // wxWidgets accepts, so 1200 becomes 1000.
  int weight = font.lfWeight <= 0 ? kNormalWeight : std::clamp(font.lfWeight, 1, 1000);
  made.SetNumericWeight(weight);
  return made;
}

// The reverse of MakeFontFromLogFont. Fields that a wxFont does not supply are kept from base, and
// an invalid font returns base unchanged.
LogFont LogFontFromFont(const wxFont& font, const LogFont& base) {
  LogFont result = base;
  if (!font.IsOk()) return result;
  // Rounds to whole points and stores them as a negative height: 10.5 becomes -11.
  result.lfHeight = -static_cast<int32_t>(font.GetFractionalPointSize() + 0.5);
  result.lfWeight = font.GetNumericWeight();
  // A slanted font counts as italic as well, since the field only tells upright from not upright.
  result.lfItalic = font.GetStyle() != wxFONTSTYLE_NORMAL ? 1 : 0;
  result.lfUnderline = font.GetUnderlined() ? 1 : 0;
  result.lfStrikeOut = font.GetStrikethrough() ? 1 : 0;
  result.lfFaceName = font.GetFaceName().utf8_string();
  return result;
}

// --- Owner-drawn buttons ---------------------------------------------------

OwnerDrawButton::OwnerDrawButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                                 const wxSize& size) {
  Create(parent, id, label, pos, size);
}

bool OwnerDrawButton::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                             const wxSize& size) {
  // Set before the window is created, so it already holds for the first paint.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // wxWANTS_CHARS lets Return reach OnKey instead of being taken by the dialog's own key handling.
  if (!wxControl::Create(parent, id, pos, size, wxBORDER_NONE | wxWANTS_CHARS)) return false;
  SetLabel(label);
  Bind(wxEVT_PAINT, &OwnerDrawButton::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &OwnerDrawButton::OnLeftDown, this);
  // The second press of a quick pair arrives as a double click; treating it as a press makes rapid
  // clicking count each time.
  Bind(wxEVT_LEFT_DCLICK, &OwnerDrawButton::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &OwnerDrawButton::OnLeftUp, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &OwnerDrawButton::OnCaptureLost, this);
  Bind(wxEVT_KEY_DOWN, &OwnerDrawButton::OnKey, this);
  return true;
}

// Paints the button into a bitmap on white, without needing a paint event. The bitmap is at least
// one pixel each way because an empty one would be invalid.
wxBitmap OwnerDrawButton::Render() {
  wxSize size = GetClientSize();
  wxBitmap bitmap(std::max(size.x, 1), std::max(size.y, 1));
  {
    // The inner scope ends the memory DC before the bitmap is returned, since a bitmap should not
    // be used elsewhere while it is selected into a DC.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    DrawItem(dc, wxRect(wxPoint(0, 0), size));
  }
  return bitmap;
}

wxSize OwnerDrawButton::DoGetBestSize() const {
  wxClientDC dc(const_cast<OwnerDrawButton*>(this));
  dc.SetFont(GetFont());
  // An empty label is measured as one letter so that the button keeps a usable height. The padding
  // is 8 on each side and 4 above and below: a text of 40 by 15 asks for 56 by 23.
  wxSize text = dc.GetTextExtent(GetLabel().empty() ? wxString("M") : GetLabel());
  return wxSize(text.x + 16, text.y + 8);
}

void OwnerDrawButton::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  DrawItem(dc, GetClientRect());
}

void OwnerDrawButton::OnLeftDown(wxMouseEvent& event) {
  pressed_ = true;
  if (!HasCapture()) CaptureMouse();
  if (AcceptsFocus()) SetFocus();
  event.Skip();
}

// Counts as a click only if the press began on this button and the release is inside it. The state
// is cleared and the capture released before Click, because a handler may open a modal dialog that
// needs the mouse.
void OwnerDrawButton::OnLeftUp(wxMouseEvent& event) {
  const bool wasPressed = pressed_;
  pressed_ = false;
  if (HasCapture()) ReleaseMouse();
  if (wasPressed && GetClientRect().Contains(event.GetPosition())) Click();
}

// Forgets the press, so a later release does not count as a click.
void OwnerDrawButton::OnCaptureLost(wxMouseCaptureLostEvent&) { pressed_ = false; }

void OwnerDrawButton::OnKey(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key == WXK_SPACE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER)
    Click();
  else
    event.Skip();
}

// Handlers run before this returns, and they see the same event that a native button would send.
void OwnerDrawButton::Click() {
  wxCommandEvent click(wxEVT_BUTTON, GetId());
  click.SetEventObject(this);
  ProcessWindowEvent(click);
}

FontButton::FontButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                       const wxSize& size)
    : OwnerDrawButton(parent, id, label, pos, size) {
  Default();
}

// 11 points in Arial: the height is minus the size in points, as the fonts
// given by SetLogFont keep it.
void FontButton::Default() {
  font_ = LogFont();
  font_.lfHeight = -11;
  font_.lfFaceName = "Arial";
  colour_ = 0;
}

// Only stores the values; the new look appears with the next paint.
void FontButton::SetLogFont(const LogFont& font, ColorRef colour) {
  font_ = font;
  colour_ = colour;
}

// Returns false and changes nothing when the dialog is cancelled. The present font and colour are
// the dialog's starting values.
bool FontButton::Edit(wxWindow* parent) {
  wxFontData data;
  data.SetInitialFont(MakeFontFromLogFont(font_));
  data.SetColour(ToWxColour(colour_));
  data.EnableEffects(true);
  wxFontDialog dialog(parent, data);
  if (dialog.ShowModal() != wxID_OK) return false;
  const wxFontData& chosen = dialog.GetFontData();
  // The present font serves as base, so fields the dialog does not cover survive the edit.
  font_ = LogFontFromFont(chosen.GetChosenFont(), font_);
  colour_ = platform::ui::FromWxColour(chosen.GetColour());
  Refresh(true);
  return true;
}

void FontButton::DrawItem(wxDC& dc, const wxRect& rect) {
  dc.SetBrush(wxBrush(ToWxColour(GetSysColour(SysColour::ButtonFace))));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(rect);
  // Both changers put the DC's former font and text colour back when the method ends.
  wxDCFontChanger font(dc, MakeFontFromLogFont(font_));
  wxDCTextColourChanger colour(dc, ToWxColour(colour_));
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  // The text is centred across the control with its baseline at half the height, so in a control
  // 30 high the letters stand on y 15.
  const wxRect client = GetClientRect();
  DrawAlignedText(dc, GetLabel(), wxPoint(client.x + client.width / 2, client.y + client.height / 2),
                  TextAlign::Center | TextAlign::Baseline);
}

ColourButton::ColourButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : OwnerDrawButton(parent, id, wxString(), pos, size) {}

bool ColourButton::Edit(wxWindow* parent) {
  wxColourData data;
  data.SetColour(ToWxColour(colour_));
  wxColourDialog dialog(parent, &data);
  if (dialog.ShowModal() != wxID_OK) return false;
  colour_ = platform::ui::FromWxColour(dialog.GetColourData().GetColour());
  Refresh(true);
  return true;
}

// The swatch lies inside the one-pixel frame and a border given in twips, 1440 to the inch. With
// 60 twips at 96 pixels per inch the border is 4, so a client area of 40 by 20 leaves 38 by 18
// inside the frame and 30 by 10 for the swatch.
wxRect ColourButton::SwatchRect(const wxRect& client, int borderTwips, const wxSize& ppi) {
  wxRect swatch = client;
  swatch.Deflate(1);
  return swatch.Deflate(MulDiv(borderTwips, ppi.x, 1440), MulDiv(borderTwips, ppi.y, 1440));
}

void ColourButton::DrawItem(wxDC& dc, const wxRect&) {
  const wxRect client = GetClientRect();
  // The one-pixel frame as four filled strips, which cover whole pixels
  // whatever the device's line rendering does.
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(*wxBLACK_BRUSH);
  dc.DrawRectangle(client.x, client.y, client.width, 1);
  // GetBottom and GetRight give the last row and column inside the rectangle, so these strips stay
  // within the client area.
  dc.DrawRectangle(client.x, client.GetBottom(), client.width, 1);
  dc.DrawRectangle(client.x, client.y, 1, client.height);
  dc.DrawRectangle(client.GetRight(), client.y, 1, client.height);
  const wxRect swatch = SwatchRect(client, borderTwips_, dc.GetPPI());
  // In a small control the border can use up all the space; then only the frame is shown.
  if (swatch.width <= 0 || swatch.height <= 0) return;
  dc.SetBrush(wxBrush(ToWxColour(colour_)));
  dc.DrawRectangle(swatch);
}

StaticButton::StaticButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                           const wxSize& size)
    : OwnerDrawButton(parent, id, label, pos, size) {}

void StaticButton::DrawItem(wxDC& dc, const wxRect&) {
  wxDCFontChanger font(dc, GetFont());
  wxDCTextColourChanger colour(dc, ToWxColour(colour_));
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  DrawAlignedText(dc, GetLabel(), wxPoint(0, 0), align_);
}

BaseBitmap::BaseBitmap(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : OwnerDrawButton(parent, id, wxString(), pos, size) {}

// The old picture is dropped first, so a number that no loader knows leaves the control empty
// rather than showing the previous picture. The best size follows the bitmap and has to be worked
// out again.
void BaseBitmap::SetBitmap(int id) {
  bitmap_ = wxBitmap();
  bitmap_ = BitmapResources::Instance().Load(id);
  InvalidateBestSize();
}

// The bitmap is released first because the object itself may be gone once the base class's Destroy
// returns.
bool BaseBitmap::Destroy() {
  bitmap_ = wxBitmap();
  return OwnerDrawButton::Destroy();
}

// Right and bottom are what remains when no other flag is set. For a picture of 40 by 20 in an
// area of 100 by 60, both centre flags give (30, 20) and no flags give (60, 40). A picture larger
// than the area gets negative coordinates and is cut at the edges.
wxPoint BaseBitmap::AlignedPosition(const wxSize& client, const wxSize& picture, int align) {
  wxPoint at;
  if (align & BitmapAlign::Left) at.x = 0;
  else if (align & BitmapAlign::HCentre) at.x = (client.x - picture.x) / 2;
  else at.x = client.x - picture.x;
  if (align & BitmapAlign::Top) at.y = 0;
  else if (align & BitmapAlign::VCentre) at.y = (client.y - picture.y) / 2;
  else at.y = client.y - picture.y;
  return at;
}

void BaseBitmap::DrawItem(wxDC& dc, const wxRect&) {
  if (!bitmap_.IsOk()) return;
  const wxRect client = GetClientRect();
  dc.DrawBitmap(bitmap_, client.GetTopLeft() + AlignedPosition(client.GetSize(), bitmap_.GetSize(), align_));
}

wxSize BaseBitmap::DoGetBestSize() const {
  return bitmap_.IsOk() ? bitmap_.GetSize() : OwnerDrawButton::DoGetBestSize();
}

MaskedBitmap::MaskedBitmap(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : BaseBitmap(parent, id, pos, size) {}

// Does not touch the best size, which depends on the picture and not on the mask.
void MaskedBitmap::SetMask(int id) {
  mask_ = wxBitmap();
  mask_ = BitmapResources::Instance().Load(id);
}

bool MaskedBitmap::Destroy() {
  mask_ = wxBitmap();
  return BaseBitmap::Destroy();
}

// Builds the picture to show: where the mask is white, the inverted picture is combined with the
// face colour by OR; elsewhere the picture is copied. The result has the picture's size, whatever
// the mask's size is.
wxImage MaskedBitmap::Combine(const wxImage& picture, const wxImage& mask, ColorRef face) {
  const int width = picture.GetWidth(), height = picture.GetHeight();
  wxImage work(width, height);
  const unsigned char faceRgb[3] = {static_cast<unsigned char>(platform::ui::RedOf(face)),
                                    static_cast<unsigned char>(platform::ui::GreenOf(face)),
                                    static_cast<unsigned char>(platform::ui::BlueOf(face))};
  const unsigned char* in = picture.GetData();
  const unsigned char* bits = mask.IsOk() ? mask.GetData() : nullptr;
  const int maskWidth = bits ? mask.GetWidth() : 0, maskHeight = bits ? mask.GetHeight() : 0;
  unsigned char* out = work.GetData();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Pixels outside a smaller mask, or with no valid mask at all, have no mask value and are
      // copied. The index is computed as size_t so that large images do not overflow an int.
      const unsigned char* m = x < maskWidth && y < maskHeight ? bits + 3 * (static_cast<size_t>(y) * maskWidth + x)
                                                                 : nullptr;
      // Only pure white counts; a grey of 254 leaves the picture's pixel as it is.
      const bool white = m && m[0] == 255 && m[1] == 255 && m[2] == 255;
      const size_t at = 3 * (static_cast<size_t>(y) * width + x);
      // For a face value of 192 under a white mask, a white picture pixel gives 192 | 0 = 192, the
      // face itself, and a black one gives 192 | 255 = 255.
      for (int c = 0; c < 3; ++c)
        out[at + c] = white ? static_cast<unsigned char>(faceRgb[c] | static_cast<unsigned char>(~in[at + c]))
                            : in[at + c];
    }
  return work;
}

// Draws nothing until both picture and mask are loaded. The combination is made anew at each
// paint, so it follows a change of the system's face colour.
void MaskedBitmap::DrawItem(wxDC& dc, const wxRect&) {
  if (!bitmap_.IsOk() || !mask_.IsOk()) return;
  wxImage work = Combine(bitmap_.ConvertToImage(), mask_.ConvertToImage(), GetSysColour(SysColour::ButtonFace));
  const wxRect client = GetClientRect();
  dc.DrawBitmap(wxBitmap(work), client.GetTopLeft() + AlignedPosition(client.GetSize(), bitmap_.GetSize(), align_));
}

// --- Colour combo box ------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(ChooseColourComboBox, wxOwnerDrawnComboBox);

ChooseColourComboBox::ChooseColourComboBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxOwnerDrawnComboBox(parent, id, wxString(), pos, size, 0, nullptr, wxCB_READONLY) {}

// The list item and the colour are added together because an item's index is also its index in
// colours_. Items added or removed in another way would break that match.
void ChooseColourComboBox::AddColour(const ColorRef& colour) {
  Append(wxString());
  colours_.push_back(colour);
}

// An index past the end gives 0, so callers need not check it first.
ColorRef ChooseColourComboBox::GetColour(unsigned item) const {
  return item < colours_.size() ? colours_[item] : 0;
}

void ChooseColourComboBox::DrawSwatch(wxDC& dc, const wxRect& rect, ColorRef colour, bool selected) {
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(ToWxColour(colour)));
  dc.DrawRectangle(rect);
  // The frame is drawn one pixel inside the swatch, which needs at least 3 pixels each way.
  if (!selected || rect.width < 3 || rect.height < 3) return;
  // The focus frame in the swatch's inverse colour, as an inverting frame
  // would show it.
  const wxColour inverse(static_cast<unsigned char>(255 - platform::ui::RedOf(colour)),
                         static_cast<unsigned char>(255 - platform::ui::GreenOf(colour)),
                         static_cast<unsigned char>(255 - platform::ui::BlueOf(colour)));
  dc.SetPen(wxPen(inverse, 1, wxPENSTYLE_DOT));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(wxRect(rect).Deflate(1));
}

void ChooseColourComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const {
  // The index is negative when nothing is selected, and the control's field is then left without a
  // swatch.
  if (item < 0 || static_cast<size_t>(item) >= colours_.size()) return;
  DrawSwatch(dc, rect, colours_[static_cast<size_t>(item)], (flags & wxODCB_PAINTING_SELECTED) != 0);
}

// List rows are as high as the closed control, and at least one pixel, so that a control not yet
// laid out does not report an empty row.
wxCoord ChooseColourComboBox::OnMeasureItem(size_t) const { return std::max(GetClientSize().y, 1); }

wxCoord ChooseColourComboBox::OnMeasureItemWidth(size_t) const { return std::max(GetClientSize().x, 1); }

// --- Folder picker ---------------------------------------------------------

std::optional<wxString> ChooseFolderWithDialog(wxWindow* parent, const wxString& title, const wxString& start) {
  wxDirDialog dialog(parent, title, start, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  // Cancelling gives no value, which keeps it distinct from any path the dialog could return.
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.GetPath();
}

namespace {

// DirName treats the whole string as a folder, so its last part is kept among the directories.
// Normalising makes the path absolute and resolves dots and the tilde, so differently written
// paths can be compared.
wxFileName FolderName(const wxString& folder) {
  wxFileName name = wxFileName::DirName(folder);
  name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_TILDE);
  return name;
}

}  // namespace

// Compares whole directory names, not characters: /data/photos is within /data, but /database is
// not. A folder counts as within itself.
bool IsFolderWithin(const wxString& root, const wxString& folder) {
  const wxArrayString rootDirs = FolderName(root).GetDirs();
  const wxArrayString dirs = FolderName(folder).GetDirs();
  if (dirs.size() < rootDirs.size()) return false;
  for (size_t i = 0; i < rootDirs.size(); ++i)
    if (dirs[i] != rootDirs[i]) return false;
  return true;
}

bool BrowseFolder(wxWindow* parent, const wxString& title, wxString& path, bool rootAtPath,
                  const FolderChooser& chooser) {
  if (!chooser) return false;
  // Decided once, before the first dialog: an empty path or one that does not exist cannot serve
  // as a root, and then any choice is accepted.
  const bool rooted = rootAtPath && !path.empty() && wxFileName::DirExists(path);
  // Asks again after a choice outside the root, until one fits or the user cancels. The path is
  // written only on success, so it stays the root and the starting folder for every round, and a
  // cancel leaves the caller's value unchanged.
  for (;;) {
    std::optional<wxString> chosen = chooser(parent, title, path);
    if (!chosen) return false;
    if (!rooted || IsFolderWithin(path, *chosen)) {
      path = *chosen;
      return true;
    }
  }
}
