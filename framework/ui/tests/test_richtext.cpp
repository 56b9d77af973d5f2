/*
 * Drives a rich text editor the way a user or a document does, through RTF, typed text, formatting
 * commands and synthetic events, and checks what it then holds. Formatted text travels as a list
 * of RichRun: WriteRichRTF turns runs into RTF for the editor, and GetRichRuns or ReadRichRuns
 * turns the result back, so most checks compare two lines made by Describe. The fixture gives the
 * editor tests a fresh frame, toolbar and editor at a 200 twip base, which the expected sizes rest
 * on. The drawing tests render into white bitmaps and count dark pixels instead of comparing
 * pictures.
 */
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/clipbrd.h>
#include <wx/sizer.h>

#include <cstdlib>
#include <sstream>

#include "kolmmfc/rtf.h"
#include "kolmmfc/ui/richtext.h"

namespace {

// Runs as one readable line: text|symbol|offset|height per run.
std::string Describe(const std::vector<RichRun>& runs) {
  std::ostringstream out;
  // Text goes out unescaped, so a line break in a run appears as a real newline, and a bracket in
  // the text looks like the ones around a run: "[[Fe|-|0|200]" is one run holding "[Fe".
  for (const RichRun& r : runs)
    out << '[' << r.text << '|' << (r.symbol ? "S" : "-") << '|' << r.offsetTwips << '|' << r.heightTwips << ']';
  return out.str();
}

const char* kFace = "DejaVu Sans";

// A frame holding an editor with a 10 pt base font (200 twips) and a
// formatting toolbar.
class RichEditTest : public testing::Test {
protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "rich text");
    bar = new wxToolBar(frame, wxID_ANY);
    AssignRTFButtonBar(*bar);
    edit = new MyRichEdit(frame, wxID_ANY, wxDefaultPosition, wxSize(400, 200));
    base = wxFont(wxFontInfo(10).FaceName(kFace));
    // The font is passed by address; base is a fixture member, so it lives as long as the test
    // that uses the editor.
    edit->SetBaseFont(&base);
    edit->SetToolBar(bar);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(bar, 0, wxEXPAND);
    sizer->Add(edit, 1, wxEXPAND);
    frame->SetSizerAndFit(sizer);
  }
  // The frame owns the toolbar, the editor and whatever windows a test creates on it, so this one
  // delete frees them all and tests must not delete them themselves. Destroy() would only queue a
  // top-level window for deletion in idle time.
  void TearDown() override { delete frame; }

  // Positions count characters and the end is exclusive: Select(1, 2) in "H2O" takes just the "2".
  void Select(long from, long to) { edit->SetSelection(from, to); }

  wxFrame* frame = nullptr;
  wxToolBar* bar = nullptr;
  MyRichEdit* edit = nullptr;
  wxFont base;
};

TEST_F(RichEditTest, BaseFormatComesFromTheBaseFont) {
  // A point is 20 twips, so 10 pt gives 200 here and 14 pt gives 280 below.
  EXPECT_EQ(edit->BaseFormat().heightTwips, 200);
  EXPECT_EQ(edit->BaseFormat().face, kFace);
  wxFont big(wxFontInfo(14).FaceName(kFace));
  edit->SetBaseFont(&big);
  EXPECT_EQ(edit->BaseFormat().heightTwips, 280);
  EXPECT_EQ(BaseFormatOf(*edit).heightTwips, 280);
}

// Runs in the form the editor normalises to: set as RTF, read back from the
// editor and written again, they come back unchanged.
TEST_F(RichEditTest, RtfThroughTheEditorGivesTheSameRuns) {
  const std::string longText(6000, 'x');
  // Offsets and heights are already what normalising at 200 twips produces: 160 high when shifted,
  // 60 up or 40 down. Symbol runs hold the font's codes, so "ab" is shown as alpha and beta.
  // Literals are split after a hex escape when the next character is a hex digit too, as in
  // "\xC2\xB0" "C", because the escape would otherwise swallow it.
  const struct {
    const char* name;
    std::vector<RichRun> runs;
    const char* shown;  // what the editor shows
  } cases[] = {
      {"water", {{"H", false, 0, 200}, {"2", false, -40, 160}, {"O", false, 0, 200}}, "H2O"},
      {"above 0x7F",
       {{"5 \xC2\xB5m at 20 \xC2\xB0"
         "C, m\xC2\xB2, caf\xC3\xA9, 3 \xE2\x82\xAC",
         false, 0, 200}},
       "5 \xC2\xB5m at 20 \xC2\xB0"
       "C, m\xC2\xB2, caf\xC3\xA9, 3 \xE2\x82\xAC"},
      {"symbol font",
       {{"K", false, 0, 200}, {"ab", true, 0, 200}, {" 10", false, 0, 200}, {"\xC2\xB1", true, 0, 200}},
       "K\xCE\xB1\xCE\xB2 10\xC2\xB1"},
      {"raised symbol", {{"x", false, 0, 200}, {"m", true, 60, 160}, {"-1", false, 60, 160}},
       "x\xCE\xBC-1"},
      {"escapes and lines", {{"{a} \\ b\nnext\tline\n\nend", false, 0, 200}}, "{a} \\ b\nnext\tline\n\nend"},
      {"outside code page 1252",
       {{"\xC5\x81\xC3\xB3" "d\xC5\xBA \xC5\x91 \xD0\x96 \xE2\x88\xAE", false, 0, 200},
        {"2", false, -40, 160},
        {" \xF0\x9F\x98\x80", false, 0, 200}},
       "\xC5\x81\xC3\xB3" "d\xC5\xBA \xC5\x91 \xD0\x96 \xE2\x88\xAE" "2 \xF0\x9F\x98\x80"},
      {"long", {{longText, false, 0, 200}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    edit->SetText(WriteRichRTF(c.runs, kFace, 200), false);
    EXPECT_EQ(Describe(GetRichRuns(*edit)), Describe(c.runs));
    // The long row has no display text and is checked by its runs alone.
    if (c.shown) {
      EXPECT_EQ(edit->GetValue(), wxString::FromUTF8(c.shown));
    }
    std::string rtf;
    edit->GetText(rtf);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
    // Reads the written RTF without the editor, so a mistake in writing can't be hidden by the
    // editor's own state.
    EXPECT_EQ(Describe(ReadRichRuns(rtf)), Describe(c.runs));
  }
}

TEST_F(RichEditTest, WrittenRtfEscapesCodePage1252Characters) {
  edit->SetText(WriteRichRTF({{"\xC2\xB5\xC2\xB0\xC2\xB2\xC3\xA9\xE2\x82\xAC", false, 0, 200}}, kFace, 200), false);
  std::string rtf;
  edit->GetText(rtf);
  // The input is UTF-8 but the escapes carry single code page bytes: the euro sign goes in as E2
  // 82 AC and comes out as 80.
  EXPECT_NE(rtf.find("\\'b5\\'b0\\'b2\\'e9\\'80"), std::string::npos) << rtf;
  // The loop variable has to be unsigned: as a signed char, a byte of 0x80 or more would be
  // negative and pass the comparison.
  for (unsigned char c : rtf) EXPECT_LT(c, 0x80) << rtf;
}

// Typed text: what code page 1252 lacks is stored as \uN and comes back;
// a Greek letter typed in the regular font becomes the Symbol font's code.
TEST_F(RichEditTest, TypedCharactersOutsideTheCodePageSurvive) {
  edit->WriteText(wxString::FromUTF8("\xC5\x81 \xC5\x91 \xE2\x82\xAC \xCE\xA9"));
  std::string rtf;
  edit->GetText(rtf);
  EXPECT_NE(rtf.find("\\u321?"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\u337?"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\'80"), std::string::npos) << rtf;
  // Capital omega is W in the Symbol font, so the run splits just before it and the space stays
  // with the regular text.
  EXPECT_EQ(Describe(ReadRichRuns(rtf)), "[\xC5\x81 \xC5\x91 \xE2\x82\xAC |-|0|200][W|S|0|200]");
  edit->SetText(rtf, false);
  EXPECT_EQ(edit->GetValue(), wxString::FromUTF8("\xC5\x81 \xC5\x91 \xE2\x82\xAC \xCE\xA9"));
}

TEST_F(RichEditTest, ReadsTextAsTheWindowsControlStoresIt) {
  const char* stored =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
      "{\\f1\\froman\\fprq2\\fcharset2 Symbol MT;}}\r\n"
      "{\\*\\generator Riched20 5.50.99.2014;}\\viewkind4\\uc1\\pard\\f0\\fs20 H\\dn4\\fs16 2\\up0\\fs20 O "
      "\\f1 m\\f0 g \\'e9\\up6\\fs16 3\\up0\\fs20\\par\r\n}\r\n";
  edit->SetText(stored, false);
  EXPECT_EQ(Describe(GetRichRuns(*edit)),
            "[H|-|0|200][2|-|-40|160][O |-|0|200][m|S|0|200][g \xC3\xA9|-|0|200][3|-|60|160][\n|-|0|200]");
  EXPECT_EQ(edit->GetValue(), wxString::FromUTF8("H2O \xCE\xBCg \xC3\xA9" "3\n"));
}

TEST_F(RichEditTest, ReadsUnicodeAsTheWindowsControlStoresIt) {
  const char* stored =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fnil\\fcharset2 Symbol;}}\r\n"
      "\\viewkind4\\uc1\\pard\\f0\\fs20 A\\u321?B \\ul u\\ulnone  \\f1\\u-3999?\\f0\\dn4\\fs16\\u337?\\up0\\fs20\\par\r\n}";
  edit->SetText(stored, false);
  // Underlining has no place in a run, so the underlined "u" merges with its neighbours.
  EXPECT_EQ(Describe(GetRichRuns(*edit)),
            "[A\xC5\x81" "B u |-|0|200][a|S|0|200][\xC5\x91|-|-40|160][\n|-|0|200]");
  EXPECT_EQ(edit->GetValue(), wxString::FromUTF8("A\xC5\x81" "B u \xCE\xB1\xC5\x91\n"));
}

// The normalisation at a base of 200 twips, on text formatted every way the
// editor may hold it.
TEST_F(RichEditTest, ForceFormatNormalisesRuns) {
  // Only the sign of an offset should survive: -60 becomes -40 and 20 becomes 60, both 160 high,
  // while the baseline runs of 240 and 300 become 200.
  std::vector<RichRun> runs = {{"H", false, 0, 240}, {"2", false, -60, 200}, {"O", false, 0, 200},
                               {"b", true, 0, 300},  {"n", false, 20, 100}};
  SetRichRuns(*edit, runs, edit->BaseFormat());
  // A face that contains "Symbol" is a Symbol run too.
  wxRichTextAttr symbolMT;
  symbolMT.SetFontFaceName("Symbol MT");
  // The range end is exclusive here, so this touches only the "b" at position 3, and 0 to 5 below
  // covers the whole text.
  edit->SetStyleEx(wxRichTextRange(3, 4), symbolMT, wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
  wxRichTextAttr loud;
  loud.SetFontWeight(wxFONTWEIGHT_BOLD);
  loud.SetFontStyle(wxFONTSTYLE_ITALIC);
  loud.SetFontUnderlined(true);
  loud.SetTextColour(*wxRED);
  edit->SetStyleEx(wxRichTextRange(0, 5), loud, wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
  // Set before the call because ForceFormat must leave the user's selection as it was; the last
  // checks read it back.
  Select(1, 3);

  RichCharFormat format = edit->BaseFormat();
  format.colour = wxColour(0, 0, 128);
  ForceFormat(*edit, format, wxColour(255, 255, 224), false);

  EXPECT_EQ(Describe(GetRichRuns(*edit)), "[H|-|0|200][2|-|-40|160][O|-|0|200][b|S|0|200][n|-|60|160]");
  for (long pos = 0; pos < 5; ++pos) {
    SCOPED_TRACE(pos);
    wxRichTextAttr attr;
    ASSERT_TRUE(edit->GetStyle(pos, attr));
    EXPECT_EQ(attr.GetFontWeight(), wxFONTWEIGHT_NORMAL);
    EXPECT_EQ(attr.GetFontStyle(), wxFONTSTYLE_NORMAL);
    EXPECT_FALSE(attr.GetFontUnderlined());
    EXPECT_EQ(attr.GetTextColour(), wxColour(0, 0, 128));
    // "Symbol MT" must end up as plain "Symbol", not merely be recognised as a symbol face.
    EXPECT_EQ(attr.GetFontFaceName(), pos == 3 ? wxString("Symbol") : wxString(kFace));
  }
  EXPECT_EQ(edit->GetBackgroundColour(), wxColour(255, 255, 224));
  long from = -1, to = -1;
  edit->GetSelection(&from, &to);
  EXPECT_EQ(from, 1);
  EXPECT_EQ(to, 3);
}

TEST_F(RichEditTest, ForceFormatOfAnEmptyEditorSetsOnlyTheBackground) {
  edit->SetText("", false);
  ForceFormat(*edit, edit->BaseFormat(), *wxCYAN, true);
  EXPECT_TRUE(edit->IsEmpty());
  EXPECT_TRUE(GetRichRuns(*edit).empty());
  EXPECT_EQ(edit->GetBackgroundColour(), *wxCYAN);
}

TEST_F(RichEditTest, SetRTFFormatTakesTheContextsFontAndColour) {
  edit->SetText(WriteRichRTF({{"a", false, 0, 200}, {"2", false, 60, 160}}, kFace, 200), false);
  wxBitmap bitmap(10, 10);
  wxMemoryDC dc(bitmap);
  dc.SetFont(wxFont(wxFontInfo(15).FaceName(kFace)));
  dc.SetTextForeground(wxColour(10, 20, 30));
  SetRTFFormat(*edit, dc, *wxWHITE);
  // The base now comes from the context's 15 pt font, not the editor's 10 pt one: 15 * 20 = 300,
  // and the raised run scales with it to 90 up and 240 high.
  EXPECT_EQ(Describe(GetRichRuns(*edit)), "[a|-|0|300][2|-|90|240]");
  wxRichTextAttr attr;
  edit->GetStyle(0, attr);
  EXPECT_EQ(attr.GetTextColour(), wxColour(10, 20, 30));
}

// Formatting commands on the "2" of H2O: each row is a sequence of commands
// and the offset sign and face the selection has afterwards.
TEST_F(RichEditTest, FormattingCommandsToggle) {
  const struct {
    const char* name;
    std::vector<int> commands;
    int sign;
    bool symbol;
  } cases[] = {
      {"subscript", {ID_RTF_SUBSCRIPT}, -1, false},
      {"subscript twice returns to the baseline", {ID_RTF_SUBSCRIPT, ID_RTF_SUBSCRIPT}, 0, false},
      {"superscript twice", {ID_RTF_SUPERSCRIPT, ID_RTF_SUPERSCRIPT}, 0, false},
      {"superscript then subscript", {ID_RTF_SUPERSCRIPT, ID_RTF_SUBSCRIPT}, -1, false},
      {"symbol keeps the offset", {ID_RTF_SUPERSCRIPT, ID_RTF_SYMBOL}, 1, true},
      {"default font after symbol", {ID_RTF_SYMBOL, ID_RTF_SUBSCRIPT, ID_RTF_NORMAL}, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting the text puts each row back on the baseline in the regular font; otherwise a
    // toggle would start from the previous row's result.
    edit->SetText(WriteRichRTF({{"H2O", false, 0, 200}}, kFace, 200), false);
    Select(1, 2);
    // The commands of a row act on the same selection without selecting again, so the editor has
    // to keep it while it replaces formatting.
    for (int id : c.commands) edit->ApplyFormatCommand(id);
    EXPECT_EQ(edit->SelectionOffsetSign(), c.sign);
    std::vector<RichRun> runs = GetRichRuns(*edit);
    // For sign -1 the middle run is {"2", -40, 160}, for 1 it is {"2", 60, 160}. For 0 all three
    // runs are alike, and the editor reports them as one, [H2O|-|0|200].
    std::vector<RichRun> expected = {{"H", false, 0, 200},
                                     {"2", c.symbol, c.sign < 0 ? -40 : c.sign > 0 ? 60 : 0, c.sign ? 160 : 200},
                                     {"O", false, 0, 200}};
    ForceFormatRuns(expected, 200);  // merges the rows that end on the baseline
    EXPECT_EQ(Describe(runs), Describe(expected));
    EXPECT_EQ(bar->GetToolState(ID_RTF_SUBSCRIPT), c.sign < 0);
    EXPECT_EQ(bar->GetToolState(ID_RTF_SUPERSCRIPT), c.sign > 0);
    // The two font buttons are exclusive and one of them is down in each row, whereas both offset
    // buttons may be up.
    EXPECT_EQ(bar->GetToolState(ID_RTF_SYMBOL), c.symbol);
    EXPECT_EQ(bar->GetToolState(ID_RTF_NORMAL), !c.symbol);
  }
}

TEST_F(RichEditTest, SymbolFontShowsWhatItDrawsAndStoresTheCodes) {
  edit->SetText(WriteRichRTF({{"abc", false, 0, 200}}, kFace, 200), false);
  Select(1, 2);
  edit->ApplyFormatCommand(ID_RTF_SYMBOL);
  EXPECT_EQ(edit->GetValue(), wxString::FromUTF8("a\xCE\xB2" "c"));
  // The display changes to beta, but the run keeps the code "b"; the RTF below must carry that
  // code too, not the Greek character.
  EXPECT_EQ(Describe(GetRichRuns(*edit)), "[a|-|0|200][b|S|0|200][c|-|0|200]");
  std::string rtf;
  edit->GetText(rtf);
  EXPECT_NE(rtf.find("{\\f1\\fs20 b}"), std::string::npos) << rtf;
  // The selection mixes both fonts. Going back to the regular font has to turn the shown beta into
  // "b" again, after which the three runs merge.
  Select(0, 3);
  edit->ApplyFormatCommand(ID_RTF_NORMAL);
  EXPECT_EQ(edit->GetValue(), "abc");
  EXPECT_EQ(Describe(GetRichRuns(*edit)), "[abc|-|0|200]");
}

TEST_F(RichEditTest, GreekTypedInTheRegularFontIsStoredInTheSymbolFont) {
  edit->SetText("", false);
  edit->WriteText(wxString::FromUTF8("2\xCE\xB8 = 30\xC2\xB0"));
  // Theta is q in the Symbol font. The degree sign stays in the regular run, so being outside
  // ASCII is not enough to move a character.
  EXPECT_EQ(Describe(GetRichRuns(*edit)), "[2|-|0|200][q|S|0|200][ = 30\xC2\xB0|-|0|200]");
}

TEST_F(RichEditTest, ToolbarDrivesTheEditorAndIsDisabledUntilFocused) {
  // Counts through the command ids, so they must stay consecutive from ID_RTF_NORMAL to
  // ID_RTF_SUPERSCRIPT.
  for (int id = ID_RTF_NORMAL; id <= ID_RTF_SUPERSCRIPT; ++id) {
    EXPECT_FALSE(bar->GetToolEnabled(id)) << id;
    EXPECT_EQ(bar->GetToolShortHelp(id), RTFCommandPrompt(id));
  }
  edit->SetText(WriteRichRTF({{"x2", false, 0, 200}}, kFace, 200), false);
  Select(1, 2);
  // Sent straight to the bar's event handlers, the click works even though the buttons are still
  // disabled.
  wxCommandEvent click(wxEVT_TOOL, ID_RTF_SUPERSCRIPT);
  click.SetEventObject(bar);
  bar->ProcessWindowEvent(click);
  EXPECT_EQ(Describe(GetRichRuns(*edit)), "[x|-|0|200][2|-|60|160]");
  // Detached, the bar no longer reaches the editor.
  edit->SetToolBar(nullptr);
  bar->ProcessWindowEvent(click);
  // Superscript toggles: had the second click reached the editor, the sign would have gone back to
  // 0.
  EXPECT_EQ(edit->SelectionOffsetSign(), 1);
}

TEST_F(RichEditTest, FormattingAtTheInsertionPointAppliesToTypedText) {
  edit->SetText(WriteRichRTF({{"x", false, 0, 200}}, kFace, 200), false);
  edit->SetInsertionPoint(1);
  edit->ApplyFormatCommand(ID_RTF_SUPERSCRIPT);
  // With nothing selected, the command sets the format for the next text, and this reports that
  // pending format, not that of the "x" before it.
  EXPECT_EQ(edit->SelectionOffsetSign(), 1);
  edit->WriteText("2");
  EXPECT_EQ(Describe(GetRichRuns(*edit)), "[x|-|0|200][2|-|60|160]");
}

TEST_F(RichEditTest, UndoIsOneLevel) {
  edit->SetText("", false);
  edit->WriteText("one");
  edit->WriteText(" two");
  ASSERT_TRUE(edit->CanUndo());
  wxCommandEvent undo(wxEVT_MENU, wxID_UNDO);
  edit->ProcessWindowEvent(undo);
  EXPECT_EQ(edit->GetValue(), "one");
  // The first WriteText was an edit too, but only the latest one can be taken back, and undoing it
  // leaves nothing to redo.
  EXPECT_FALSE(edit->CanUndo());
  EXPECT_FALSE(edit->CanRedo());
}

TEST_F(RichEditTest, ContextMenuHoldsTheEditCommands) {
  wxMenu* menu = edit->GetContextMenu();
  ASSERT_NE(menu, nullptr);
  const struct {
    int id;
    const char* label;
  } items[] = {{wxID_UNDO, "&Undo"},   {wxID_CUT, "Cu&t"},     {wxID_COPY, "&Copy"},
               {wxID_PASTE, "&Paste"}, {wxID_CLEAR, "&Delete"}, {wxID_SELECTALL, "Select &All"}};
  for (const auto& item : items) {
    wxMenuItem* found = menu->FindItem(item.id);
    ASSERT_NE(found, nullptr) << item.label;
    // GetItemLabel keeps the ampersand of the mnemonic, so the access keys are checked along with
    // the words.
    EXPECT_EQ(found->GetItemLabel(), item.label);
  }
  EXPECT_EQ(menu->GetMenuItemCount(), 8u);  // with the two separators
}

TEST_F(RichEditTest, KeysTypedInTheSymbolFontShowWhatItDraws) {
  edit->SetText("", false);
  // Sends a character event as the keyboard would, a different way in from WriteText. Both the key
  // code and the Unicode character are set, since a handler may read either.
  auto type = [&](wxChar c) {
    wxKeyEvent key(wxEVT_CHAR);
    key.m_keyCode = c;
    key.m_uniChar = c;
    key.SetEventObject(edit);
    edit->ProcessWindowEvent(key);
  };
  type('x');
  edit->ApplyFormatCommand(ID_RTF_SYMBOL);
  type('a');
  type('1');
  edit->ApplyFormatCommand(ID_RTF_NORMAL);
  type('b');
  // The digit looks the same in both fonts but still belongs to the Symbol run, as the runs below
  // show.
  EXPECT_EQ(edit->GetValue(), wxString::FromUTF8("x\xCE\xB1" "1b"));
  EXPECT_EQ(Describe(GetRichRuns(*edit)), "[x|-|0|200][a1|S|0|200][b|-|0|200]");
}

TEST_F(RichEditTest, FocusEnablesTheButtonsAndShowsTheFormat) {
  edit->SetText(WriteRichRTF({{"x", false, 0, 200}, {"2", false, 60, 160}}, kFace, 200), false);
  Select(1, 2);
  // Focus is simulated because the frame is not shown here, and real focus would depend on the
  // window manager.
  wxFocusEvent gain(wxEVT_SET_FOCUS, edit->GetId());
  gain.SetEventObject(edit);
  edit->ProcessWindowEvent(gain);
  for (int id = ID_RTF_NORMAL; id <= ID_RTF_SUPERSCRIPT; ++id) EXPECT_TRUE(bar->GetToolEnabled(id)) << id;
  EXPECT_TRUE(bar->GetToolState(ID_RTF_SUPERSCRIPT));
  EXPECT_TRUE(bar->GetToolState(ID_RTF_NORMAL));
  EXPECT_FALSE(bar->GetToolState(ID_RTF_SUBSCRIPT));
  wxFocusEvent lose(wxEVT_KILL_FOCUS, edit->GetId());
  lose.SetEventObject(edit);
  edit->ProcessWindowEvent(lose);
  // Losing focus also releases the buttons, although the selected "2" is still raised.
  for (int id = ID_RTF_NORMAL; id <= ID_RTF_SUPERSCRIPT; ++id) {
    EXPECT_FALSE(bar->GetToolEnabled(id)) << id;
    EXPECT_FALSE(bar->GetToolState(id)) << id;
  }
}

TEST_F(RichEditTest, PasteTakesTheBaseSizeAndFormattingStillActs) {
  SetRichRuns(*edit, {{"big", false, 0, 280}, {"2", false, -40, 160}}, edit->BaseFormat());
  Select(0, 4);
  wxCommandEvent copy(wxEVT_MENU, wxID_COPY);
  edit->ProcessWindowEvent(copy);
  edit->SetInsertionPoint(edit->GetLastPosition());
  if (!edit->CanPaste()) GTEST_SKIP() << "no clipboard on this display";
  wxCommandEvent paste(wxEVT_MENU, wxID_PASTE);
  edit->ProcessWindowEvent(paste);
  // "big" was 280 high before the copy. Both the pasted text and the original come out at 200, so
  // pasting normalises the text already there as well.
  EXPECT_EQ(Describe(GetRichRuns(*edit)), "[big|-|0|200][2|-|-40|160][big|-|0|200][2|-|-40|160]");
  // The text is now "big2big2", so 7 to 8 is the pasted "2". It is already lowered, so the command
  // returns it to the baseline and it joins "big".
  Select(7, 8);
  edit->ApplyFormatCommand(ID_RTF_SUBSCRIPT);
  EXPECT_EQ(Describe(GetRichRuns(*edit)), "[big|-|0|200][2|-|-40|160][big2|-|0|200]");
  Select(4, 7);
  edit->ApplyFormatCommand(ID_RTF_SUPERSCRIPT);
  EXPECT_EQ(edit->SelectionOffsetSign(), 1);
}

TEST_F(RichEditTest, RunsOfARange) {
  edit->SetText(WriteRichRTF({{"Hello", false, 0, 200}, {"2", false, -40, 160}, {" w\xC3\xA9rld", false, 0, 200}}, kFace,
                             200),
                false);
  // Ranges exclude their end and count characters, not bytes: 7 to 9 is "w\xC3\xA9", three bytes
  // but two positions. A range may cut through runs, and an empty one gives no runs.
  const struct {
    long from, to;
    const char* runs;
  } cases[] = {
      {0, 5, "[Hello|-|0|200]"},
      {2, 8, "[llo|-|0|200][2|-|-40|160][ w|-|0|200]"},
      {5, 6, "[2|-|-40|160]"},
      {7, 9, "[w\xC3\xA9|-|0|200]"},
      {3, 3, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(GetRichRuns(*edit, c.from, c.to)), c.runs) << c.from << ".." << c.to;
}

TEST_F(RichEditTest, PastesRtfThatAnotherProgramCopied) {
  edit->SetText(WriteRichRTF({{"[]", false, 0, 200}}, kFace, 200), false);
  const std::string stored =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman\\fcharset2 Symbol;}}"
      "\\pard\\f0\\fs24 Fe\\up6\\fs18 3+\\up0\\fs24  \\f1 m\\f0 m\\par}";
  {
    // The locker keeps the clipboard open until the block ends. It has to be closed before the
    // paste, which opens it again.
    wxClipboardLocker clipboard;
    if (!clipboard) GTEST_SKIP() << "no clipboard on this display";
    auto* rich = new wxCustomDataObject(RTFClipboardFormat());
    rich->SetData(stored.size(), stored.data());
    // The clipboard takes ownership of the data object, so it is not deleted here.
    wxTheClipboard->SetData(rich);
  }
  edit->SetInsertionPoint(1);
  wxCommandEvent paste(wxEVT_MENU, wxID_PASTE);
  edit->ProcessWindowEvent(paste);
  // The source uses 240 and 180 twips, which become 200 and 160. The \par arrives as a newline
  // that merges with the "m" and the closing bracket, as all three are regular baseline text.
  EXPECT_EQ(Describe(GetRichRuns(*edit)),
            "[[Fe|-|0|200][3+|-|60|160][ |-|0|200][m|S|0|200][m\n]|-|0|200]");
}

// A plain wxRichTextCtrl keeps the sizes the RTF gives (no normalisation).
TEST(RichTextFreeFunctions, SetAndGetTextKeepStoredSizes) {
  // Without the fixture the test makes its own frame and deletes it at the end, the control with
  // it.
  auto* frame = new wxFrame(nullptr, wxID_ANY, "plain");
  auto* ctrl = new wxRichTextCtrl(frame, wxID_ANY);
  wxRichTextAttr basic;
  basic.SetFontFaceName(kFace);
  basic.SetFontPointSize(10);
  ctrl->SetBasicStyle(basic);
  // The 280 twip run is the telling one: MyRichEdit would bring it to 200 when pasting, and here
  // it has to come back as 280.
  std::vector<RichRun> runs = {{"big", false, 0, 280}, {"2", false, -40, 160}, {"text", false, 0, 200}};
  SetText(*ctrl, WriteRichRTF(runs, kFace, 200));
  EXPECT_EQ(Describe(GetRichRuns(*ctrl)), Describe(runs));
  std::string rtf;
  GetText(*ctrl, rtf);
  EXPECT_EQ(Describe(ReadRichRuns(rtf)), Describe(runs));
  delete frame;
}

// Counts pixels darker than mid grey in a rectangle of the bitmap.
int Ink(const wxBitmap& bitmap, const wxRect& where) {
  wxImage image = bitmap.ConvertToImage();
  int count = 0;
  // GetBottom and GetRight are the last row and column inside the rectangle, hence <=. The
  // rectangle must lie within the bitmap. A pixel counts when its channels add up to less than
  // 384, so pure red (255) is ink and a pale blue background of 200, 220, 255 (675) is not.
  for (int y = where.GetTop(); y <= where.GetBottom(); ++y)
    for (int x = where.GetLeft(); x <= where.GetRight(); ++x)
      if (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 3 * 128) ++count;
  return count;
}

// Keeps a picture of what was drawn for a look by eye.
void SaveArtifact(const wxBitmap& bitmap, const char* name) {
  // Nothing is written unless the variable names a folder, so ordinary runs leave no files behind.
  if (const char* folder = std::getenv("VELRIX_ARTIFACTS")) {
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    bitmap.SaveFile(wxString(folder) + "/" + name, wxBITMAP_TYPE_PNG);
  }
}

wxBitmap WhiteBitmap(int w, int h) {
  wxBitmap bitmap(w, h, 24);
  wxMemoryDC dc(bitmap);
  // A new bitmap's contents are undefined; without the white fill, stray dark pixels would count
  // as ink.
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  return bitmap;
}

TEST_F(RichEditTest, RenderDrawsOnlyInsideTheRectangle) {
  edit->SetText(WriteRichRTF({{"Hello ", false, 0, 200},
                              {"2", false, 60, 160},
                              {" H", false, 0, 200},
                              {"2", false, -40, 160},
                              {"O ", false, 0, 200},
                              {"abg", true, 0, 200}},
                             kFace, 200),
                false);
  edit->SetBackgroundColour(*wxWHITE);
  wxBitmap bitmap = WhiteBitmap(300, 80);
  wxRect rect(20, 20, 200, 30);
  {
    // The context lives in its own block so that it lets go of the bitmap before the pixels are
    // read.
    wxMemoryDC dc(bitmap);
    RenderRTFRect(*edit, dc, rect);
  }
  SaveArtifact(bitmap, "richtext_render.png");
  EXPECT_GT(Ink(bitmap, rect), 20);
  // The rectangle covers rows 20 to 49 and starts at column 20, so these strips are all the rows
  // above it, all the rows below it and the columns to its left.
  EXPECT_EQ(Ink(bitmap, wxRect(0, 0, 300, 20)), 0);
  EXPECT_EQ(Ink(bitmap, wxRect(0, 50, 300, 30)), 0);
  EXPECT_EQ(Ink(bitmap, wxRect(0, 0, 20, 80)), 0);
}

TEST_F(RichEditTest, StaticRichTextDrawsThroughItsRenderer) {
  auto* label = new StaticRichText(frame, wxID_ANY, wxString::FromUTF8(WriteRichRTF({{"Label", false, 0, 200}}, kFace, 200)));
  label->SetFont(base);
  const wxRect rect(0, 0, 120, 30);
  {
    wxBitmap bitmap = WhiteBitmap(120, 30);
    wxMemoryDC dc(bitmap);
    label->DrawItem(dc, rect);
    // The context is still alive here, so the bitmap is taken out of it by hand before Ink reads
    // it.
    dc.SelectObject(wxNullBitmap);
    EXPECT_EQ(Ink(bitmap, rect), 0);  // no renderer: nothing drawn
  }
  // A separate hidden editor does the drawing for the label; as a child of the frame it is freed
  // with it.
  auto* renderer = new MyRichEdit(frame);
  renderer->Hide();
  label->SetRichEdit(renderer);
  const wxColour bk(200, 220, 255);
  label->SetBkColour(&bk);
  wxBitmap bitmap = WhiteBitmap(120, 30);
  {
    wxMemoryDC dc(bitmap);
    label->DrawItem(dc, rect);
  }
  EXPECT_GT(Ink(bitmap, rect), 10);
  wxImage image = bitmap.ConvertToImage();
  // The bottom right corner lies clear of the text, so its colour shows that the background fills
  // the whole rectangle.
  EXPECT_EQ(wxColour(image.GetRed(119, 29), image.GetGreen(119, 29), image.GetBlue(119, 29)), bk);
  // The label goes on holding the RTF source, not the text it shows.
  EXPECT_EQ(label->GetLabel(), wxString::FromUTF8(WriteRichRTF({{"Label", false, 0, 200}}, kFace, 200)));
}

TEST_F(RichEditTest, ListBoxRowsHavePositiveHeightsAndDoNotOverlap) {
  auto* renderer = new MyRichEdit(frame);
  renderer->Hide();
  auto* list = new RichTextListBox(frame, wxID_ANY, wxDefaultPosition, wxSize(200, 300));
  list->SetRichEdit(renderer);
  for (const char* text : {"H", "Fe", "Cu"})
    list->Append(WriteRichRTF({{text, false, 0, 200}, {"2", false, -40, 160}}, kFace, 200));
  int previous = 0;
  // The sizes must rise, because each height is compared with the one before.
  for (int points : {6, 10, 16, 28}) {
    SCOPED_TRACE(points);
    list->SetFont(wxFont(wxFontInfo(points).FaceName(kFace)));
    list->RefreshAll();
    wxCoord height = list->MeasureItem(0);
    EXPECT_GE(height, list->GetCharHeight());
    EXPECT_GT(height, previous);
    previous = height;
    // Written as i + 1 < count because count - 1 would wrap round for an empty list. GetBottom is
    // the last row inside an item, so the strict comparison means neighbours share no pixel row.
    for (size_t i = 0; i + 1 < list->GetCount(); ++i)
      EXPECT_LT(list->GetItemRect(i).GetBottom(), list->GetItemRect(i + 1).GetTop()) << i;
  }
  // A row draws its text in the row's rectangle.
  list->SetFont(wxFont(wxFontInfo(10).FaceName(kFace)));
  wxRect row(0, 0, 200, list->MeasureItem(1));
  wxBitmap bitmap = WhiteBitmap(row.width, row.height);
  {
    wxMemoryDC dc(bitmap);
    list->DrawItem(dc, row, 1);
  }
  EXPECT_GT(Ink(bitmap, row), 5);
  list->Delete(0);
  EXPECT_EQ(list->GetCount(), 2u);
  // Both counts must follow the deletion from 3 to 2, or rows would be measured and drawn for an
  // item that is gone.
  EXPECT_EQ(list->GetItemCount(), 2u);
}

TEST(RichTextImages, ButtonImagesAreDistinct) {
  std::vector<wxImage> images;
  for (int i = 0; i < 4; ++i) {
    wxBitmap bitmap = RTFButtonImage(i);
    // The comparison below reads 16 * 15 * 3 = 720 bytes from each image, so it relies on this
    // size.
    EXPECT_EQ(bitmap.GetSize(), wxSize(16, 15));
    images.push_back(bitmap.ConvertToImage());
  }
  // Starting j at i + 1 compares each pair once, six in all, and no image with itself.
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      EXPECT_NE(memcmp(images[i].GetData(), images[j].GetData(), 16 * 15 * 3), 0) << i << " " << j;
}

}  // namespace
