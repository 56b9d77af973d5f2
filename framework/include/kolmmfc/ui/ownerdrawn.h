// Small owner-drawn windows that the suite's dialogs and views share: a
// button that shows its caption in a chosen font and colour, a colour
// swatch, coloured static text, bitmaps (plain or with transparent parts),
// a combo box of colour swatches, and the folder picker. The bitmaps come
// from the bitmap resources of the modules, searched in load order.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/dc.h>
#include <wx/odcombo.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kolmmfc/reghelpers.h"
#include "platform/ui/geometry.h"

using platform::ui::ColorRef;

// --- Bitmap resources ------------------------------------------------------

// The bitmaps of each module by id, searched along the modules in load
// order. A module adds its loader at start and removes it before unloading.
class BitmapResources {
public:
  // An invalid bitmap when the module has no such id.
  using Loader = std::function<wxBitmap(int id)>;
  static BitmapResources& Instance();

  void Add(const std::string& module, Loader loader);  // at the end; a second Add replaces the loader
  void Remove(const std::string& module);
  // The bitmap of the first module that has id; invalid when none has it.
  wxBitmap Load(int id) const;

private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Loader>> modules_;
};

// --- Drawing helpers -------------------------------------------------------

// Text alignment about a reference point, as SetTextAlign flags combine.
namespace TextAlign {
constexpr int Left = 0;
constexpr int Right = 2;
constexpr int Center = 6;
constexpr int Top = 0;
constexpr int Bottom = 8;
constexpr int Baseline = 24;
}  // namespace TextAlign

// Writes text with its reference point at pos in the text colour set on dc.
void DrawAlignedText(wxDC& dc, const wxString& text, const wxPoint& pos, int align);

// The font of a LogFont whose height is minus (or plus) its size in points;
// a zero height gives the toolkit's normal size.
wxFont MakeFontFromLogFont(const LogFont& font);
// The LogFont of font (height minus the size in points), keeping the
// members that a font does not know (character set, precision) from base.
LogFont LogFontFromFont(const wxFont& font, const LogFont& base = {});

// --- Owner-drawn buttons ---------------------------------------------------

// A button that draws itself: DrawItem paints the whole client area, and a
// click (mouse, space or return) sends wxEVT_BUTTON with the button's id.
class OwnerDrawButton : public wxControl {
public:
  OwnerDrawButton() = default;
  OwnerDrawButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize);
  bool Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);

  // Paints the button into rect of dc (its client rectangle when painting).
  virtual void DrawItem(wxDC& dc, const wxRect& rect) = 0;
  // Paints the button into a fresh bitmap of its client size.
  wxBitmap Render();

protected:
  wxSize DoGetBestSize() const override;

private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnKey(wxKeyEvent& event);
  void Click();
  bool pressed_ = false;
};

// Shows its caption in a font and colour, centred on its baseline.
class FontButton : public OwnerDrawButton {
public:
  FontButton() { Default(); }
  FontButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize);

  void SetLogFont(const LogFont& font, ColorRef colour);
  LogFont& GetLogFont() { return font_; }
  ColorRef& GetColour() { return colour_; }
  // The toolkit's font dialog on the font and colour; true on OK (the
  // button is redrawn), false on Cancel.
  bool Edit(wxWindow* parent);

  void DrawItem(wxDC& dc, const wxRect& rect) override;

private:
  void Default();
  LogFont font_;
  ColorRef colour_ = 0;
};

// A colour swatch inside a one-pixel black frame and an unpainted border.
class ColourButton : public OwnerDrawButton {
public:
  ColourButton() = default;
  ColourButton(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);

  void SetColour(const ColorRef& colour) { colour_ = colour; }
  ColorRef& GetColour() { return colour_; }
  void SetBorder(int twips) { borderTwips_ = twips; }
  int GetBorder() const { return borderTwips_; }
  // The toolkit's colour dialog started at the colour; true on OK (the
  // button is redrawn), false on Cancel.
  bool Edit(wxWindow* parent);

  // The swatch inside client on a device of ppi pixels per inch.
  static wxRect SwatchRect(const wxRect& client, int borderTwips, const wxSize& ppi);
  void DrawItem(wxDC& dc, const wxRect& rect) override;

private:
  ColorRef colour_ = 0;
  int borderTwips_ = 40;
};

// Looks like static text: the caption in the window's font and a colour at
// (0, 0) with a TextAlign alignment; the background is left as it is.
class StaticButton : public OwnerDrawButton {
public:
  StaticButton() = default;
  StaticButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);

  void SetColour(const ColorRef& colour) { colour_ = colour; }
  ColorRef& GetColour() { return colour_; }
  void SetAlign(int align) { align_ = align; }
  int GetAlign() const { return align_; }

  void DrawItem(wxDC& dc, const wxRect& rect) override;

private:
  ColorRef colour_ = 0;
  int align_ = TextAlign::Left | TextAlign::Top;
};

// Where a bitmap sits in its window; horizontal and vertical flags are
// chosen independently, and without them it sits right and bottom.
namespace BitmapAlign {
constexpr int Left = 0x01;
constexpr int HCentre = 0x02;
constexpr int Top = 0x08;
constexpr int VCentre = 0x10;
}  // namespace BitmapAlign

// Shows a bitmap of the bitmap resources at its own size, placed by the
// alignment; the rest of the window is not painted.
class BaseBitmap : public OwnerDrawButton {
public:
  BaseBitmap() = default;
  BaseBitmap(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize);

  // Drops the current bitmap and loads id from the bitmap resources (none
  // when no module has it).
  void SetBitmap(int id);
  void SetAlign(int align) { align_ = align; }
  int GetAlign() const { return align_; }
  const wxBitmap& GetBitmap() const { return bitmap_; }
  bool Destroy() override;

  // The top left corner of a picture of size picture in client.
  static wxPoint AlignedPosition(const wxSize& client, const wxSize& picture, int align);
  void DrawItem(wxDC& dc, const wxRect& rect) override;

protected:
  // The bitmap's size when there is one.
  wxSize DoGetBestSize() const override;
  wxBitmap bitmap_;
  int align_ = 0;
};

// A bitmap with transparent parts: its monochrome mask is white where the
// picture is transparent (and the picture white there too); those parts
// show the button face. Nothing is drawn without both bitmap and mask.
class MaskedBitmap : public BaseBitmap {
public:
  MaskedBitmap() = default;
  MaskedBitmap(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);

  void SetMask(int id);
  const wxBitmap& GetMask() const { return mask_; }
  bool Destroy() override;

  // The picture combined with the mask over the face colour: per colour bit,
  // the picture where the mask is black, face | ~picture where it is white
  // (the face where the picture is white). Mask pixels count as white only
  // when pure white; outside the mask counts as black.
  static wxImage Combine(const wxImage& picture, const wxImage& mask, ColorRef face);
  void DrawItem(wxDC& dc, const wxRect& rect) override;

private:
  wxBitmap mask_;
};

// --- Colour combo box ------------------------------------------------------

// A drop-down list of colour swatches; each item's colour is its data.
class ChooseColourComboBox : public wxOwnerDrawnComboBox {
public:
  ChooseColourComboBox() = default;
  ChooseColourComboBox(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize);

  // Adds an item with empty text whose colour is colour.
  void AddColour(const ColorRef& colour);
  ColorRef GetColour(unsigned item) const;

  // Fills rect with colour, with a focus frame one pixel inside when selected.
  static void DrawSwatch(wxDC& dc, const wxRect& rect, ColorRef colour, bool selected);
  void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
  wxCoord OnMeasureItem(size_t item) const override;
  wxCoord OnMeasureItemWidth(size_t item) const override;

private:
  std::vector<ColorRef> colours_;
  wxDECLARE_DYNAMIC_CLASS(ChooseColourComboBox);
};

// --- Folder picker ---------------------------------------------------------

// Asks for a folder, starting at start; nullopt on Cancel.
using FolderChooser =
    std::function<std::optional<wxString>(wxWindow* parent, const wxString& title, const wxString& start)>;
// The toolkit's folder dialog (existing folders only).
std::optional<wxString> ChooseFolderWithDialog(wxWindow* parent, const wxString& title, const wxString& start);

// Lets the user choose a file-system folder; the chosen folder replaces
// path and the answer is true. On Cancel path is kept and the answer is
// false. With rootAtPath and an existing folder path, only that folder and
// folders below it can be chosen: a folder elsewhere asks again, starting
// at path.
bool BrowseFolder(wxWindow* parent, const wxString& title, wxString& path, bool rootAtPath,
                  const FolderChooser& chooser = ChooseFolderWithDialog);
// Whether folder is root or lies below it (after making both absolute and
// resolving "." and "..").
bool IsFolderWithin(const wxString& root, const wxString& folder);
