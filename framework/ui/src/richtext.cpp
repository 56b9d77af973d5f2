#include "kolmmfc/ui/richtext.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "kolmmfc/rtf.h"
#include "platform/text.h"
#include "platform/ui/clipboard_mirror.h"

namespace {

constexpr int kScriptEffects = wxTEXT_ATTR_EFFECT_SUBSCRIPT | wxTEXT_ATTR_EFFECT_SUPERSCRIPT;
const wxString kSymbolFace = "Symbol";

// A stretch of the control's text of one format, in API positions [start, end).
struct Span {
  long start = 0;
  long end = 0;
  RichRun run;
};

int PointsOfTwips(int twips) { return std::max(1, static_cast<int>(std::lround(twips / 20.0))); }

std::string ToUtf8(const wxString& s) {
  const wxScopedCharBuffer buffer = s.utf8_str();
  return std::string(buffer.data(), buffer.length());
}

// The character code page 1252 holds for ch, if any.
std::optional<unsigned char> Cp1252Code(wxUniChar ch) {
  std::string bytes = platform::Utf8ToCp1252(ToUtf8(wxString(ch)));
  if (bytes.size() != 1 || (bytes[0] == '?' && ch != '?')) return std::nullopt;
  return static_cast<unsigned char>(bytes[0]);
}

// The Symbol-font code that draws the Unicode character u, if the Symbol
// font's table has one; the first code wins where two draw the same.
std::optional<unsigned char> SymbolTableCode(char32_t u) {
  if (unsigned char code = UnicodeToSymbol(u)) return code;
  return std::nullopt;
}

// The Symbol code of a character of a Symbol run: the code whose image it
// is, else (a code typed as itself) its code page 1252 byte, else '?'.
unsigned char SymbolCode(wxUniChar ch) {
  if (auto code = SymbolTableCode(static_cast<char32_t>(ch.GetValue()))) return *code;
  if (auto code = Cp1252Code(ch)) return *code;
  return '?';
}

// What the Symbol font draws for the codes of a Symbol run's text.
wxString SymbolImages(const std::string& utf8Codes) {
  std::string images;
  for (char c : platform::Utf8ToCp1252(utf8Codes)) images += SymbolToUtf8(static_cast<unsigned char>(c));
  return wxString::FromUTF8(images);
}

std::string CodeText(unsigned char code) { return platform::Cp1252ToUtf8(std::string(1, static_cast<char>(code))); }

int FullHeightTwips(const wxRichTextAttr& attr) { return attr.HasFontSize() ? attr.GetFontSize() * 20 : 0; }

int ScriptEffects(const wxRichTextAttr& attr) {
  if (!attr.HasTextEffects()) return 0;
  return attr.GetTextEffects() & attr.GetTextEffectFlags() & kScriptEffects;
}

// The run format of text with the given (combined) attributes.
RichRun FormatOf(const wxRichTextAttr& attr) {
  RichRun run;
  run.symbol = attr.HasFontFaceName() && attr.GetFontFaceName().Contains(kSymbolFace);
  int full = FullHeightTwips(attr);
  int effects = ScriptEffects(attr);
  if (effects & wxTEXT_ATTR_EFFECT_SUBSCRIPT) {
    run.offsetTwips = -(2 * full) / 10;
    run.heightTwips = (4 * full) / 5;
  } else if (effects & wxTEXT_ATTR_EFFECT_SUPERSCRIPT) {
    run.offsetTwips = (3 * full) / 10;
    run.heightTwips = (4 * full) / 5;
  } else {
    run.heightTwips = full;
  }
  return run;
}

void AddChar(std::vector<Span>& spans, long pos, RichRun format, const std::string& utf8) {
  if (!spans.empty() && spans.back().end == pos && spans.back().run.SameFormat(format)) {
    spans.back().run.text += utf8;
    spans.back().end = pos + 1;
    return;
  }
  format.text = utf8;
  spans.push_back(Span{pos, pos + 1, std::move(format)});
}

RichRun LineBreakFormat(int fullHeightTwips) {
  RichRun run;
  run.heightTwips = fullHeightTwips;
  return run;
}

// The control's text in spans of one run format each.
std::vector<Span> CollectSpans(const wxRichTextCtrl& ctrl) {
  std::vector<Span> spans;
  const wxRichTextBuffer& buffer = ctrl.GetBuffer();
  int lastFull = FullHeightTwips(buffer.GetBasicStyle());
  for (auto node = buffer.GetChildren().GetFirst(); node; node = node->GetNext()) {
    auto* para = wxDynamicCast(node->GetData(), wxRichTextParagraph);
    if (!para) continue;
    for (auto child = para->GetChildren().GetFirst(); child; child = child->GetNext()) {
      auto* text = wxDynamicCast(child->GetData(), wxRichTextPlainText);
      if (!text) continue;
      wxRichTextAttr attr = para->GetCombinedAttributes(text->GetAttributes());
      RichRun format = FormatOf(attr);
      int full = FullHeightTwips(attr);
      if (full > 0) lastFull = full;
      long pos = text->GetRange().GetStart();
      for (wxUniChar ch : text->GetText()) {
        if (ch == wxRichTextLineBreakChar) {
          AddChar(spans, pos, LineBreakFormat(lastFull), "\n");
        } else if (format.symbol) {
          AddChar(spans, pos, format, CodeText(SymbolCode(ch)));
        } else if (!Cp1252Code(ch) && SymbolTableCode(static_cast<char32_t>(ch.GetValue()))) {
          // A character only the Symbol font holds (a pasted Greek letter).
          RichRun symbol = format;
          symbol.symbol = true;
          AddChar(spans, pos, symbol, CodeText(*SymbolTableCode(static_cast<char32_t>(ch.GetValue()))));
        } else {
          AddChar(spans, pos, format, ToUtf8(wxString(ch)));
        }
        ++pos;
      }
    }
    if (node->GetNext()) AddChar(spans, para->GetRange().GetEnd(), LineBreakFormat(lastFull), "\n");
  }
  return spans;
}

wxRichTextAttr BaseAttributes(const RichCharFormat& f) {
  wxRichTextAttr attr;
  attr.SetFontFaceName(f.face);
  attr.SetFontPointSize(PointsOfTwips(f.heightTwips));
  attr.SetTextColour(f.colour);
  attr.SetFontWeight(f.bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
  attr.SetFontStyle(f.italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
  attr.SetFontUnderlined(f.underline);
  attr.SetTextEffectFlags(wxTEXT_ATTR_EFFECT_STRIKETHROUGH);
  attr.SetTextEffects(f.strikeout ? wxTEXT_ATTR_EFFECT_STRIKETHROUGH : 0);
  return attr;
}

wxRichTextAttr ParagraphFormat() {
  wxRichTextAttr pf;
  pf.SetLeftIndent(0, 0);
  pf.SetRightIndent(0);
  pf.SetAlignment(wxTEXT_ALIGNMENT_LEFT);
  pf.SetTabs(wxArrayInt());
  return pf;
}

wxRichTextRange WholeText(const wxRichTextCtrl& ctrl) { return wxRichTextRange(0, ctrl.GetLastPosition()); }

}  // namespace

wxString RTFCommandPrompt(int id) {
  switch (id) {
    case ID_RTF_NORMAL: return "Set to the default font.";
    case ID_RTF_SYMBOL: return "Set to the symbol font.";
    case ID_RTF_SUBSCRIPT: return "Set to subscript.";
    case ID_RTF_SUPERSCRIPT: return "Set to superscript.";
    default: return wxString();
  }
}

RichCharFormat CharFormatOfFont(const wxFont& font, const wxColour& colour) {
  RichCharFormat f;
  wxFont use = font.IsOk() ? font : *wxNORMAL_FONT;
  f.face = use.GetFaceName();
  f.heightTwips = static_cast<int>(std::lround(use.GetFractionalPointSize() * 20));
  f.colour = colour;
  f.bold = use.GetNumericWeight() > wxFONTWEIGHT_NORMAL;
  f.italic = use.GetStyle() != wxFONTSTYLE_NORMAL;
  f.underline = use.GetUnderlined();
  f.strikeout = use.GetStrikethrough();
  return f;
}

RichCharFormat BaseFormatOf(const wxRichTextCtrl& ctrl) {
  const wxRichTextAttr& basic = ctrl.GetBuffer().GetBasicStyle();
  RichCharFormat f = CharFormatOfFont(ctrl.GetFont(), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
  if (basic.HasFontFaceName()) f.face = basic.GetFontFaceName();
  if (basic.HasFontSize()) f.heightTwips = basic.GetFontSize() * 20;
  if (basic.HasTextColour()) f.colour = basic.GetTextColour();
  return f;
}

wxRichTextAttr RunAttributes(const RichRun& run, const RichCharFormat& base) {
  wxRichTextAttr attr;
  attr.SetFontFaceName(run.symbol ? kSymbolFace : base.face);
  // A raised or lowered run is drawn by the control at its own reduced
  // size: its font size is that of the line, 5/4 of the run's height.
  int full = base.heightTwips;
  if (run.heightTwips > 0) full = run.offsetTwips != 0 ? (run.heightTwips * 5) / 4 : run.heightTwips;
  attr.SetFontPointSize(PointsOfTwips(full));
  attr.SetTextEffectFlags(kScriptEffects | wxTEXT_ATTR_EFFECT_STRIKETHROUGH);
  attr.SetTextEffects(run.offsetTwips < 0   ? wxTEXT_ATTR_EFFECT_SUBSCRIPT
                      : run.offsetTwips > 0 ? wxTEXT_ATTR_EFFECT_SUPERSCRIPT
                                            : 0);
  attr.SetTextColour(base.colour);
  attr.SetFontWeight(wxFONTWEIGHT_NORMAL);
  attr.SetFontStyle(wxFONTSTYLE_NORMAL);
  attr.SetFontUnderlined(false);
  return attr;
}

std::vector<RichRun> GetRichRuns(const wxRichTextCtrl& ctrl) { return GetRichRuns(ctrl, 0, ctrl.GetLastPosition() + 1); }

std::vector<RichRun> GetRichRuns(const wxRichTextCtrl& ctrl, long from, long to) {
  std::vector<RichRun> runs;
  if (from >= to) return runs;
  for (Span& span : CollectSpans(ctrl)) {
    if (span.end <= from || span.start >= to) continue;
    if (span.start < from || span.end > to) {
      // Part of the span: its characters in the range (one code each).
      long first = std::max(from, span.start) - span.start;
      long last = std::min(to, span.end) - span.start;
      span.run.text = ToUtf8(wxString::FromUTF8(span.run.text).Mid(static_cast<size_t>(first), static_cast<size_t>(last - first)));
    }
    if (!runs.empty() && runs.back().SameFormat(span.run))
      runs.back().text += span.run.text;
    else
      runs.push_back(std::move(span.run));
  }
  return runs;
}

void SetRichRuns(wxRichTextCtrl& ctrl, const std::vector<RichRun>& runs, const RichCharFormat& base) {
  wxWindowUpdateLocker lock(&ctrl);
  ctrl.BeginSuppressUndo();
  ctrl.Clear();
  InsertRichRuns(ctrl, runs, base);
  ctrl.EndSuppressUndo();
  if (wxCommandProcessor* commands = ctrl.GetCommandProcessor()) commands->ClearCommands();
  ctrl.SetInsertionPoint(0);
  ctrl.DiscardEdits();
}

void InsertRichRuns(wxRichTextCtrl& ctrl, const std::vector<RichRun>& runs, const RichCharFormat& base) {
  ctrl.BeginBatchUndo("Paste");
  for (const RichRun& run : runs) {
    if (run.text.empty()) continue;
    ctrl.BeginStyle(RunAttributes(run, base));
    ctrl.WriteText(run.symbol ? SymbolImages(run.text) : wxString::FromUTF8(run.text));
    ctrl.EndStyle();
  }
  ctrl.EndBatchUndo();
}

wxDataFormat RTFClipboardFormat() { return wxDataFormat("text/rtf"); }

void SetText(wxRichTextCtrl& ctrl, const std::string& rtf) { SetRichRuns(ctrl, ReadRichRuns(rtf), BaseFormatOf(ctrl)); }

void GetText(const wxRichTextCtrl& ctrl, std::string& rtf) {
  RichCharFormat base = BaseFormatOf(ctrl);
  rtf = WriteRichRTF(GetRichRuns(ctrl), ToUtf8(base.face), base.heightTwips);
}

void ForceFormat(wxRichTextCtrl& ctrl, const RichCharFormat& base, const wxColour& bkColour, bool noLock) {
  std::optional<wxWindowUpdateLocker> lock;
  if (!noLock) lock.emplace(&ctrl);
  long from = 0, to = 0;
  ctrl.GetSelection(&from, &to);
  long insertion = ctrl.GetInsertionPoint();
  for (const Span& span : CollectSpans(ctrl)) {
    std::vector<RichRun> one{span.run};
    ForceFormatRuns(one, base.heightTwips);
    ctrl.SetStyleEx(wxRichTextRange(span.start, span.end), RunAttributes(one.front(), base),
                    wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
  }
  ctrl.SetBackgroundColour(bkColour);
  if (from != to) {
    ctrl.SetSelection(from, to);
  } else {
    ctrl.SelectNone();
    ctrl.SetInsertionPoint(insertion);
  }
  ctrl.Refresh();
}

void SetRTFFormat(wxRichTextCtrl& ctrl, wxDC& dc, const wxColour& bkColour) {
  ForceFormat(ctrl, CharFormatOfFont(dc.GetFont(), dc.GetTextForeground()), bkColour, true);
}

void RenderRTFRect(const wxRichTextCtrl& ctrl, wxDC& dc, const wxRect& rect) {
  wxDCClipper clip(dc, rect);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(ctrl.GetBackgroundColour()));
  dc.DrawRectangle(rect);
  // A copy is laid out to the rectangle, so that the control's own layout
  // (and its display) stays as it was.
  wxRichTextBuffer buffer(ctrl.GetBuffer());
  buffer.SetMargins(0);
  buffer.UpdateRanges();
  buffer.Invalidate(wxRICHTEXT_ALL);
  wxRichTextDrawingContext context(&buffer);
  buffer.Layout(dc, context, rect, rect, wxRICHTEXT_FIXED_WIDTH | wxRICHTEXT_VARIABLE_HEIGHT);
  buffer.Draw(dc, context, buffer.GetOwnRange(), wxRichTextSelection(), rect, 0, wxRICHTEXT_DRAW_IGNORE_CACHE);
}

wxBitmap RTFButtonImage(int index) {
  wxBitmap bitmap(16, 15, 24);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetTextForeground(*wxBLACK);
    wxFont big(wxFontInfo(wxSize(0, 12)).Family(wxFONTFAMILY_SWISS));
    wxFont small(wxFontInfo(wxSize(0, 8)).Family(wxFONTFAMILY_SWISS));
    dc.SetFont(big);
    switch (index) {
      case 0: dc.DrawText("a", 4, 1); break;
      case 1: dc.DrawText(wxString::FromUTF8("\xCE\xB1"), 4, 1); break;  // alpha
      default: {
        dc.DrawText("x", 1, 2);
        dc.SetFont(small);
        dc.DrawText("2", 9, index == 2 ? 0 : 6);
        break;
      }
    }
  }
  bitmap.SetMask(new wxMask(bitmap, *wxWHITE));
  return bitmap;
}

void AssignRTFButtonBar(wxToolBar& bar) {
  bar.SetToolBitmapSize(wxSize(16, 15));
  bar.AddStretchableSpace();
  const struct {
    int id;
    int image;
  } buttons[] = {{ID_RTF_NORMAL, 0}, {ID_RTF_SYMBOL, 1}, {ID_RTF_SUPERSCRIPT, 2}, {ID_RTF_SUBSCRIPT, 3}};
  for (const auto& b : buttons)
    bar.AddCheckTool(b.id, wxString(), RTFButtonImage(b.image), wxNullBitmap, RTFCommandPrompt(b.id),
                     RTFCommandPrompt(b.id));
  bar.AddStretchableSpace();
  bar.Realize();
}

// --- MyRichEdit ---------------------------------------------------------------

MyRichEdit::MyRichEdit(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
  Create(parent, id, pos, size, style);
}

MyRichEdit::~MyRichEdit() { SetToolBar(nullptr); }

bool MyRichEdit::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
  if (!wxRichTextCtrl::Create(parent, id, wxEmptyString, pos, size, style)) return false;
  InitFormatting();

  auto* menu = new wxMenu;
  menu->Append(wxID_UNDO, "&Undo");
  menu->AppendSeparator();
  menu->Append(wxID_CUT, "Cu&t");
  menu->Append(wxID_COPY, "&Copy");
  menu->Append(wxID_PASTE, "&Paste");
  menu->Append(wxID_CLEAR, "&Delete");
  menu->AppendSeparator();
  menu->Append(wxID_SELECTALL, "Select &All");
  SetContextMenu(menu);

  // Bound handlers run before the control's own event table.
  Bind(wxEVT_MENU, &MyRichEdit::OnFormatCommand, this, ID_RTF_NORMAL, ID_RTF_SUPERSCRIPT);
  Bind(wxEVT_MENU, &MyRichEdit::OnUndo, this, wxID_UNDO);
  Bind(wxEVT_MENU, &MyRichEdit::OnPaste, this, wxID_PASTE);
  Bind(wxEVT_MENU, &MyRichEdit::OnCopy, this, wxID_COPY);
  Bind(wxEVT_MENU, &MyRichEdit::OnCut, this, wxID_CUT);
  Bind(wxEVT_SET_FOCUS, &MyRichEdit::OnSetFocus, this);
  Bind(wxEVT_KILL_FOCUS, &MyRichEdit::OnKillFocus, this);
  Bind(wxEVT_TEXT, &MyRichEdit::OnChangeOrMove, this);
  Bind(wxEVT_RICHTEXT_SELECTION_CHANGED, &MyRichEdit::OnChangeOrMove, this);
  Bind(wxEVT_KEY_UP, &MyRichEdit::OnChangeOrMove, this);
  Bind(wxEVT_LEFT_UP, &MyRichEdit::OnChangeOrMove, this);
  Bind(wxEVT_RICHTEXT_CHARACTER, &MyRichEdit::OnCharacter, this);
  return true;
}

void MyRichEdit::InitFormatting() {
  wxFont font = m_pBaseFont;
  if (!font.IsOk() && GetParent() && GetParent()->GetFont().IsOk()) font = GetParent()->GetFont();
  if (!font.IsOk()) font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  m_cf = CharFormatOfFont(font, wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
  m_pf = ParagraphFormat();
  if (!GetHandle()) return;
  wxRichTextAttr basic = BaseAttributes(m_cf);
  basic.Apply(m_pf);
  SetBasicStyle(basic);
  SetDefaultStyle(BaseAttributes(m_cf));
  SetStyleEx(WholeText(*this), m_pf, wxRICHTEXT_SETSTYLE_PARAGRAPHS_ONLY);
}

void MyRichEdit::SetBaseFont(const wxFont* font) {
  m_pBaseFont = font ? *font : wxNullFont;
  InitFormatting();
}

void MyRichEdit::SetText(const std::string& rtf, bool noLock) {
  ::SetText(*this, rtf);
  AssignFormatting(noLock);
}

void MyRichEdit::GetText(std::string& rtf) const { ::GetText(*this, rtf); }

bool MyRichEdit::SetAllCharFormat(const wxRichTextAttr& attr) {
  return SetStyleEx(WholeText(*this), attr, wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
}

void MyRichEdit::AssignFormatting(bool noLock) {
  m_cf.colour = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
  ForceFormat(*this, m_cf, wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW), noLock);
}

void MyRichEdit::SetToolBar(wxToolBar* toolBar) {
  if (m_pToolBar) m_pToolBar->Unbind(wxEVT_TOOL, &MyRichEdit::OnFormatCommand, this, ID_RTF_NORMAL, ID_RTF_SUPERSCRIPT);
  m_pToolBar = toolBar;
  if (!toolBar) return;
  toolBar->Bind(wxEVT_TOOL, &MyRichEdit::OnFormatCommand, this, ID_RTF_NORMAL, ID_RTF_SUPERSCRIPT);
  SetDefaultStyle(BaseAttributes(m_cf));
  EnableButtons(false);
}

void MyRichEdit::EnableButtons(bool enable) {
  if (!m_pToolBar) return;
  for (int id = ID_RTF_NORMAL; id <= ID_RTF_SUPERSCRIPT; ++id) {
    if (!enable) m_pToolBar->ToggleTool(id, false);
    m_pToolBar->EnableTool(id, enable);
  }
}

wxRichTextAttr MyRichEdit::SelectionAttributes() const {
  wxRichTextAttr attr;
  if (HasSelection()) {
    const_cast<MyRichEdit*>(this)->GetStyleForRange(GetSelectionRange(), attr);
    return attr;
  }
  // The default style follows the caret: it is what typed text gets.
  attr = GetBuffer().GetBasicStyle();
  attr.Apply(GetDefaultStyleEx());
  return attr;
}

int MyRichEdit::SelectionOffsetSign() const {
  int effects = ScriptEffects(SelectionAttributes());
  if (effects == wxTEXT_ATTR_EFFECT_SUBSCRIPT) return -1;
  if (effects == wxTEXT_ATTR_EFFECT_SUPERSCRIPT) return 1;
  return 0;
}

void MyRichEdit::ApplyToSelection(const wxRichTextAttr& attr) {
  if (HasSelection()) {
    SetStyleEx(GetSelectionRange(), attr, wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
    return;
  }
  wxRichTextAttr current = GetDefaultStyleEx();
  current.Apply(attr);
  SetAndShowDefaultStyle(current);
}

void MyRichEdit::ApplyFormatCommand(int id) {
  wxRichTextAttr attr = BaseAttributes(m_cf);
  switch (id) {
    case ID_RTF_NORMAL:
    case ID_RTF_SYMBOL: {
      bool symbol = id == ID_RTF_SYMBOL;
      if (symbol) attr.SetFontFaceName(kSymbolFace);
      ApplyToSelection(attr);
      // The characters keep their codes: a Symbol 'a' is shown as alpha and
      // an alpha set to the default font is an 'a' again.
      if (HasSelection()) {
        wxRichTextRange range = GetSelectionRange();
        bool changed = false;
        for (long pos = range.GetStart(); pos < range.GetEnd(); ++pos) {
          wxString now = GetRange(pos, pos + 1);
          if (now.empty() || now[0] == '\n' || now[0] == wxRichTextLineBreakChar) continue;
          wxString want;
          if (symbol) {
            std::optional<unsigned char> code = Cp1252Code(now[0]);
            if (code && !SymbolTableCode(static_cast<char32_t>(now[0].GetValue()))) want = SymbolImages(CodeText(*code));
          } else if (auto code = SymbolTableCode(static_cast<char32_t>(now[0].GetValue()))) {
            want = wxString::FromUTF8(CodeText(*code));
          }
          if (want.empty() || want == now) continue;
          ReplaceChar(pos, want);
          changed = true;
        }
        if (changed) {
          // The recoding is not in the undo history: an undo would restore
          // the old face on the new characters.
          GetCommandProcessor()->ClearCommands();
          SetSelection(range.GetStart(), range.GetEnd());
        }
      }
      break;
    }
    case ID_RTF_SUBSCRIPT:
    case ID_RTF_SUPERSCRIPT: {
      bool super = id == ID_RTF_SUPERSCRIPT;
      attr.SetFlags(attr.GetFlags() & ~wxTEXT_ATTR_FONT_FACE);
      int offset = ToggledOffset(SelectionOffsetSign(), m_cf.heightTwips, super);
      attr.SetTextEffectFlags(kScriptEffects | wxTEXT_ATTR_EFFECT_STRIKETHROUGH);
      attr.SetTextEffects((offset < 0   ? wxTEXT_ATTR_EFFECT_SUBSCRIPT
                           : offset > 0 ? wxTEXT_ATTR_EFFECT_SUPERSCRIPT
                                        : 0) |
                          (m_cf.strikeout ? wxTEXT_ATTR_EFFECT_STRIKETHROUGH : 0));
      ApplyToSelection(attr);
      break;
    }
    default: return;
  }
  SetButtons();
}

void MyRichEdit::OnCharacter(wxRichTextEvent& event) {
  event.Skip();
  // A key typed in the Symbol font shows what that font draws for it: 'a'
  // is shown (and kept) as alpha, and read back as the code 'a'.
  long pos = GetInsertionPoint() - 1;
  if (pos < 0) return;
  wxString typed = GetRange(pos, pos + 1);
  if (typed.length() != 1 || typed[0] != event.GetCharacter()) return;
  wxRichTextAttr style;
  if (!GetStyle(pos, style) || !style.HasFontFaceName() || !style.GetFontFaceName().Contains(kSymbolFace)) return;
  std::optional<unsigned char> code = Cp1252Code(typed[0]);
  if (!code || SymbolTableCode(static_cast<char32_t>(typed[0].GetValue()))) return;
  wxString image = SymbolImages(CodeText(*code));
  if (image == typed) return;
  ReplaceChar(pos, image);
}

void MyRichEdit::ReplaceChar(long pos, const wxString& with) {
  wxRichTextAttr style;
  GetStyle(pos, style);
  BeginSuppressUndo();
  Remove(pos, pos + 1);
  SetInsertionPoint(pos);
  BeginStyle(style);
  WriteText(with);
  EndStyle();
  EndSuppressUndo();
  SetInsertionPoint(pos + 1);
}

void MyRichEdit::OnFormatCommand(wxCommandEvent& event) { ApplyFormatCommand(event.GetId()); }

void MyRichEdit::OnUndo(wxCommandEvent&) {
  // One level of undo: what was undone cannot be redone or undone further.
  if (!CanUndo()) return;
  Undo();
  GetCommandProcessor()->ClearCommands();
}

bool MyRichEdit::CopySelection() {
  if (!HasSelection()) return false;
  wxRichTextRange range = GetSelectionRange();
  std::string rtf = WriteRichRTF(GetRichRuns(*this, range.GetStart(), range.GetEnd()), ToUtf8(m_cf.face), m_cf.heightTwips);
  wxClipboardLocker clipboard;
  if (!clipboard) return false;
  auto* both = new wxDataObjectComposite;
  auto* rich = new wxCustomDataObject(RTFClipboardFormat());
  rich->SetData(rtf.size(), rtf.data());
  both->Add(rich, true);
  both->Add(new wxTextDataObject(GetStringSelection()));
  return wxTheClipboard->SetData(both);
}

// The clipboard is read through its mirror, never the toolkit's waiting
// read: the Paste command's update asks at every idle time.
bool MyRichEdit::PasteRTF() {
  std::vector<uint8_t> block;
  if (!platform::ui::ClipboardMirror::Get().GetData(RTFClipboardFormat(), block)) return false;
  InsertRichRuns(*this, ReadRichRuns(std::string(block.begin(), block.end())), m_cf);
  return true;
}

bool MyRichEdit::PastePlainText() {
  std::string text;
  if (!platform::ui::ClipboardMirror::Get().GetText(text)) return false;
  WriteText(wxString::FromUTF8(text));
  return true;
}

bool MyRichEdit::CanPaste() const {
  if (!IsEditable()) return false;
  platform::ui::ClipboardMirror& clipboard = platform::ui::ClipboardMirror::Get();
  return clipboard.Has(RTFClipboardFormat()) || clipboard.HasText();
}

void MyRichEdit::OnCopy(wxCommandEvent&) {
  if (!CopySelection()) Copy();
}

void MyRichEdit::OnCut(wxCommandEvent&) {
  if (!CanCut()) return;
  if (!CopySelection()) Copy();
  DeleteSelection();
}

void MyRichEdit::OnPaste(wxCommandEvent&) {
  if (!CanPaste()) return;
  if (HasSelection()) DeleteSelection();
  // RTF keeps sub- and superscript and the Symbol font, also from other
  // programs; plain text takes the format at the insertion point.
  if (!PasteRTF()) PastePlainText();
  // Pasted text takes the base size, colour and effects; its faces and
  // offsets stay.
  wxRichTextAttr attr = BaseAttributes(m_cf);
  attr.SetFlags(attr.GetFlags() & ~wxTEXT_ATTR_FONT_FACE);
  SetStyleEx(WholeText(*this), attr, wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
  SetStyleEx(WholeText(*this), m_pf, wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_PARAGRAPHS_ONLY);
  SetButtons();
}

void MyRichEdit::SetButtons() {
  if (!m_pToolBar) return;
  wxRichTextAttr attr = SelectionAttributes();
  int sign = SelectionOffsetSign();
  bool symbol = attr.HasFontFaceName() && attr.GetFontFaceName() == kSymbolFace;
  m_pToolBar->ToggleTool(ID_RTF_SUPERSCRIPT, sign > 0);
  m_pToolBar->ToggleTool(ID_RTF_SUBSCRIPT, sign < 0);
  m_pToolBar->ToggleTool(ID_RTF_NORMAL, !symbol);
  m_pToolBar->ToggleTool(ID_RTF_SYMBOL, symbol);
}

void MyRichEdit::OnSetFocus(wxFocusEvent& event) {
  event.Skip();
  EnableButtons(true);
  SetButtons();
}

void MyRichEdit::OnKillFocus(wxFocusEvent& event) {
  event.Skip();
  EnableButtons(false);
}

void MyRichEdit::OnChangeOrMove(wxEvent& event) {
  event.Skip();
  if (HasFocus()) SetButtons();
}

// --- StaticRichText -------------------------------------------------------------

StaticRichText::StaticRichText(wxWindow* parent, wxWindowID id, const wxString& rtf, const wxPoint& pos,
                               const wxSize& size, long style)
    : m_rtf(rtf) {
  wxControl::Create(parent, id, pos, size, style | wxFULL_REPAINT_ON_RESIZE);
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &StaticRichText::OnPaint, this);
}

void StaticRichText::SetLabel(const wxString& rtf) {
  m_rtf = rtf;
  InvalidateBestSize();
  Refresh();
}

wxSize StaticRichText::DoGetBestSize() const {
  std::string text;
  RTFToText(ToUtf8(m_rtf), text);
  wxSize size = GetTextExtent(wxString::FromUTF8(text));
  size.y = std::max(size.y, GetCharHeight());
  return size + wxSize(4, 4);
}

void StaticRichText::DrawItem(wxDC& dc, const wxRect& rect) {
  MyRichEdit* renderer = m_pRichEdit.get();
  if (!renderer) return;
  wxFont font = GetFont();
  if (!font.IsOk() && GetParent()) font = GetParent()->GetFont();
  renderer->SetBaseFont(font.IsOk() ? &font : nullptr);
  renderer->SetText(ToUtf8(m_rtf), true);
  wxColour previous = renderer->GetBackgroundColour();
  wxColour bk = m_pBkColour ? *m_pBkColour : dc.GetBackground().GetColour();
  if (!bk.IsOk()) bk = GetBackgroundColour();
  renderer->SetBackgroundColour(bk);
  RenderRTFRect(*renderer, dc, rect);
  renderer->SetBackgroundColour(previous);
}

void StaticRichText::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  DrawItem(dc, GetClientRect());
}

// --- RichTextListBox ---------------------------------------------------------------

RichTextListBox::RichTextListBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxVListBox(parent, id, pos, size, style) {}

int RichTextListBox::Append(const std::string& rtf) {
  items_.push_back(rtf);
  SetItemCount(items_.size());
  return static_cast<int>(items_.size() - 1);
}

void RichTextListBox::SetString(size_t n, const std::string& rtf) {
  items_.at(n) = rtf;
  RefreshRow(n);
}

void RichTextListBox::Delete(size_t n) {
  if (n >= items_.size()) return;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(n));
  SetItemCount(items_.size());
  Refresh();
}

void RichTextListBox::Clear() {
  items_.clear();
  SetItemCount(0);
  Refresh();
}

wxCoord RichTextListBox::MeasureItem(size_t) const {
  // The line height of the font by its metrics (never the font's requested
  // size, which may be given as a negative character height).
  wxFont font = GetFont();
  if (!font.IsOk() && GetParent()) font = GetParent()->GetFont();
  if (!font.IsOk()) font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  wxClientDC dc(const_cast<RichTextListBox*>(this));
  dc.SetFont(font);
  wxFontMetrics metrics = dc.GetFontMetrics();
  return std::max(1, metrics.height + metrics.externalLeading);
}

void RichTextListBox::OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const {
  bool selected = IsSelected(n);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_WINDOW)));
  dc.DrawRectangle(rect);
  if (IsCurrent(n) && HasFocus())
    wxRendererNative::Get().DrawFocusRect(const_cast<RichTextListBox*>(this), dc, rect, 0);
}

void RichTextListBox::DrawItem(wxDC& dc, const wxRect& rect, size_t n) const {
  MyRichEdit* renderer = m_pRichEdit.get();
  if (!renderer || n >= items_.size()) return;
  bool selected = IsSelected(n);
  wxColour text = wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_WINDOWTEXT);
  wxColour back = wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_WINDOW);
  wxFont font = GetFont();
  if (!font.IsOk() && GetParent()) font = GetParent()->GetFont();
  renderer->SetBaseFont(font.IsOk() ? &font : nullptr);
  renderer->SetText(items_[n], true);
  wxRichTextAttr colour;
  colour.SetTextColour(text);
  renderer->SetAllCharFormat(colour);
  renderer->SetSelection(0, 0);
  wxColour previous = renderer->GetBackgroundColour();
  renderer->SetBackgroundColour(back);
  RenderRTFRect(*renderer, dc, rect);
  renderer->SetBackgroundColour(previous);
}
