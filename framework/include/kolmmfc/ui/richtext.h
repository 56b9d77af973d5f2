// The notes editor and the controls that show notes: rich text stored as
// RTF that allows four kinds of formatting beyond the base font (the Symbol
// font, superscript, subscript and back to the default font).
//
// The text lives in a wxRichTextCtrl; RTF goes in and out through the
// framework's reader and writer (kolmmfc/richruns.h), as runs.
//
// How runs map onto the control's attributes:
// - A raised or lowered run carries wxTEXT_ATTR_EFFECT_SUPERSCRIPT or
//   wxTEXT_ATTR_EFFECT_SUBSCRIPT; its font size is the size of the line it
//   sits on (5/4 of the run's height), and the control draws it smaller by
//   its own script factor. Read back, such a run has 4/5 of its font size as
//   height and the normalised offset of that size: +3/10 raised, -2/10
//   lowered. So text that went through ForceFormat comes back exactly, and
//   the writer emits \up and \dn of those offsets in half-points (\up3 and
//   \dn2 at a base of 10 pt, next to \fs16).
// - Font sizes are whole points: heights that are not a multiple of 20
//   twips come back rounded to the nearest point.
// - A Symbol run carries the face "Symbol" (any face containing "Symbol"
//   reads as one); the control holds the characters that the Symbol font
//   draws (the code 'a' is held as U+03B1), so the text looks right whatever
//   fonts the desktop has. Read back, each such character turns into its
//   Symbol code again; a character of the regular font that code page 1252
//   lacks but the Symbol font draws (a pasted α) becomes a Symbol run.
// - Paragraph ends are line breaks ('\n') of the regular font on the
//   baseline, of the size of the text before them.
#pragma once

#include <wx/richtext/richtextctrl.h>
#include <wx/toolbar.h>
#include <wx/vlbox.h>
#include <wx/weakref.h>

#include <string>
#include <vector>

#include "kolmmfc/richruns.h"

// The formatting commands; they are also the ids of the toolbar's buttons.
enum : int {
  ID_RTF_NORMAL = 1600,       // "Set to the default font."
  ID_RTF_SYMBOL = 1601,       // "Set to the symbol font."
  ID_RTF_SUBSCRIPT = 1602,    // "Set to subscript."
  ID_RTF_SUPERSCRIPT = 1603,  // "Set to superscript."
};

// The prompt of a formatting command, empty for another id.
wxString RTFCommandPrompt(int id);

// The base character format: the font that unformatted text is shown in.
struct RichCharFormat {
  wxString face;
  int heightTwips = 200;
  wxColour colour = *wxBLACK;
  bool bold = false, italic = false, underline = false, strikeout = false;
};

// The base format of a font (twips from its point size) in the given colour.
RichCharFormat CharFormatOfFont(const wxFont& font, const wxColour& colour);
// The base format the control's basic style gives.
RichCharFormat BaseFormatOf(const wxRichTextCtrl& ctrl);

// The control's attributes for text of the run's format on the base format
// (face, size, offset effects, colour; never bold, italic or underlined).
wxRichTextAttr RunAttributes(const RichRun& run, const RichCharFormat& base);

// The control's text as runs (merged where formats agree); with a range,
// only the text of [from, to).
std::vector<RichRun> GetRichRuns(const wxRichTextCtrl& ctrl);
std::vector<RichRun> GetRichRuns(const wxRichTextCtrl& ctrl, long from, long to);
// Inserts the runs at the insertion point, as one step of the undo history.
void InsertRichRuns(wxRichTextCtrl& ctrl, const std::vector<RichRun>& runs, const RichCharFormat& base);
// The clipboard format of RTF text, the one word processors exchange.
wxDataFormat RTFClipboardFormat();
// Replaces the control's text by the runs; the undo history is cleared.
void SetRichRuns(wxRichTextCtrl& ctrl, const std::vector<RichRun>& runs, const RichCharFormat& base);

// Replaces the content by the RTF text, formats as stored.
void SetText(wxRichTextCtrl& ctrl, const std::string& rtf);
// rtf = the content as RTF in code page 1252.
void GetText(const wxRichTextCtrl& ctrl, std::string& rtf);

// Normalises the formatting: every run of uniform size, face and offset gets
// the base size (4/5 of it raised or lowered), the base face or exactly
// "Symbol", the base colour and no bold, italic, underline or strike-out.
// The background becomes bkColour and the selection is kept. Unless noLock,
// the window is frozen meanwhile.
void ForceFormat(wxRichTextCtrl& ctrl, const RichCharFormat& base, const wxColour& bkColour, bool noLock);
// ForceFormat on the base of the context's font and text colour.
void SetRTFFormat(wxRichTextCtrl& ctrl, wxDC& dc, const wxColour& bkColour);
// Draws the whole content into rect of dc, wrapped to its width, on the
// control's background colour.
void RenderRTFRect(const wxRichTextCtrl& ctrl, wxDC& dc, const wxRect& rect);

// Adds the four formatting buttons, centred, to the bar: default font,
// Symbol, superscript, subscript.
void AssignRTFButtonBar(wxToolBar& bar);
// The 16 x 15 image of a button: 0 default font, 1 Symbol, 2 superscript,
// 3 subscript.
wxBitmap RTFButtonImage(int index);

// The notes editor: a rich-text control whose formatting the four commands
// set, with a formatting toolbar whose buttons show the selection's format
// while the editor has the focus and are disabled otherwise.
class MyRichEdit : public wxRichTextCtrl {
public:
  MyRichEdit() = default;
  MyRichEdit(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = wxRE_MULTILINE);
  ~MyRichEdit() override;
  bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = wxRE_MULTILINE);

  // Takes the base format from the base font, else the parent's font, else
  // the default GUI font, and makes it the control's default format.
  void InitFormatting();
  // Copies the font as the base font (nullptr: the parent's) and
  // re-initialises the formatting.
  void SetBaseFont(const wxFont* font);
  const RichCharFormat& BaseFormat() const { return m_cf; }

  // Sets the RTF text and normalises it (ForceFormat on the base format in
  // the system's window colours).
  void SetText(const std::string& rtf, bool noLock);
  void GetText(std::string& rtf) const;
  // Applies the attributes to the whole text.
  bool SetAllCharFormat(const wxRichTextAttr& attr);

  // Attaches the formatting toolbar (not owned; nullptr detaches). Its
  // buttons are disabled until the editor gets the focus.
  void SetToolBar(wxToolBar* toolBar);

  // Also true when the clipboard holds RTF.
  bool CanPaste() const override;

  // Runs a formatting command on the selection (or the insertion point).
  void ApplyFormatCommand(int id);
  // The offset sign shared by the whole selection: -1, 0 or +1 (0 also when
  // it is mixed).
  int SelectionOffsetSign() const;

protected:
  void AssignFormatting(bool noLock);
  // Sets the buttons' pressed states from the selection's format.
  void SetButtons();

private:
  void OnFormatCommand(wxCommandEvent& event);
  void OnUndo(wxCommandEvent& event);
  void OnPaste(wxCommandEvent& event);
  void OnCopy(wxCommandEvent& event);
  void OnCut(wxCommandEvent& event);
  // Puts the selection on the clipboard as RTF and as plain text.
  bool CopySelection();
  // Inserts RTF from the clipboard; false when it holds none.
  bool PasteRTF();
  bool PastePlainText();
  void OnSetFocus(wxFocusEvent& event);
  void OnKillFocus(wxFocusEvent& event);
  void OnChangeOrMove(wxEvent& event);
  void OnCharacter(wxRichTextEvent& event);
  // The attributes of the selection, or of text typed at the insertion point.
  wxRichTextAttr SelectionAttributes() const;
  void ApplyToSelection(const wxRichTextAttr& attr);
  void EnableButtons(bool enable);
  // Replaces the character at pos, keeping its style, outside the undo history.
  void ReplaceChar(long pos, const wxString& with);

  wxWeakRef<wxToolBar> m_pToolBar;
  RichCharFormat m_cf;
  wxRichTextAttr m_pf;  // paragraph format: no indents, left aligned, no tab stops
  wxFont m_pBaseFont;   // invalid: take the parent's font
};

// A label that draws its RTF text (its label) through a hidden renderer
// that the owner sets.
class StaticRichText : public wxControl {
public:
  StaticRichText(wxWindow* parent, wxWindowID id, const wxString& rtf, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = wxBORDER_NONE);
  void SetLabel(const wxString& rtf) override;
  wxString GetLabel() const override { return m_rtf; }
  // The renderer (not owned); without one nothing is drawn.
  void SetRichEdit(MyRichEdit* renderer) { m_pRichEdit = renderer; }
  // The background (not owned); nullptr: the context's background.
  void SetBkColour(const wxColour* colour) { m_pBkColour = colour; }
  void DrawItem(wxDC& dc, const wxRect& rect);

private:
  void OnPaint(wxPaintEvent& event);
  wxSize DoGetBestSize() const override;
  wxString m_rtf;
  wxWeakRef<MyRichEdit> m_pRichEdit;
  const wxColour* m_pBkColour = nullptr;
};

// A list box whose items are RTF texts, drawn through a hidden renderer.
class RichTextListBox : public wxVListBox {
public:
  RichTextListBox(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = 0);
  void SetRichEdit(MyRichEdit* renderer) { m_pRichEdit = renderer; }

  int Append(const std::string& rtf);
  void SetString(size_t n, const std::string& rtf);
  const std::string& GetString(size_t n) const { return items_.at(n); }
  void Delete(size_t n);
  void Clear();
  size_t GetCount() const { return items_.size(); }

  // The height of a row: one line of the list's font by its metrics.
  wxCoord MeasureItem(size_t n) const;
  void DrawItem(wxDC& dc, const wxRect& rect, size_t n) const;

protected:
  wxCoord OnMeasureItem(size_t n) const override { return MeasureItem(n); }
  void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override { DrawItem(dc, rect, n); }
  void OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const override;

private:
  std::vector<std::string> items_;
  wxWeakRef<MyRichEdit> m_pRichEdit;
};
