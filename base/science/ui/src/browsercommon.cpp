/*
 * Supplies the element dialogs with strings, icons, a way to pick an element, the user's database
 * and plain text from markup. Strings and icons are looked up in the program-wide resources first,
 * and what is built in here serves as a fallback. The function that picks an element can be
 * replaced at run time, so it is kept behind a mutex.
 */
#include "velrix/scienceui/browsercommon.h"

#include <mutex>

#include <wx/app.h>
#include <wx/dcmemory.h>

#include "atomdata/atomdata.h"
#include "kolmmfc/rtf.h"
#include "kolmmfc/ui/ownerdrawn.h"
#include "velrix/scienceui/periodictable.h"
#include "velrix/ui/velrixapp.h"

namespace velrix {

namespace {

platform::ResourceTable MakeBrowserResources() {
  return platform::ResourceTable(
      "velrixscienceui",
      {
          {kIdsBrowseProperties, "Browse Properties for %s"},
          {kIdsTotalMu, "Total-µ"},
          {kIdsPhotoMu, "Photo-µ"},
          {kIdsScatterMu, "Scatter-µ"},
          {kIdsCoherentMu, "Coherent-µ"},
          {kIdsIncoherentMu, "Incoherent-µ"},
          {kIdsBadMedium,
           "The detector medium stoichiometry is invalid. It must be in the form\n\nSymbol1 Num1 "
           "Symbol2 Num2...\n\nwithout spaces"},
      });
}

std::mutex pickerMutex;
// Callers must hold pickerMutex for as long as they use the reference.
PeriodicTablePicker& CurrentPicker() {
  static PeriodicTablePicker picker;
  return picker;
}

// A small grid of coloured cells in the shape of the periodic table: the
// two tall outer columns, the low middle block and the f-block below.
wxBitmap DrawTableIcon(int size) {
  wxBitmap bitmap(size, size);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  const int cell = size / 8;
  auto fill = [&](int col, int row, const wxColour& colour) {
    dc.SetPen(wxPen(wxColour(64, 64, 64)));
    dc.SetBrush(wxBrush(colour));
    // Each cell is drawn one pixel larger than its spacing, so neighbours share a border line. At
    // size 16 the spacing is 2 and a cell is 3 wide: column 0 covers pixels 0 to 2 and column 1
    // starts at 2.
    dc.DrawRectangle(col * cell, row * cell + cell / 2, cell + 1, cell + 1);
  };
  for (int row = 0; row < 5; ++row) {
    fill(0, row, wxColour(183, 251, 132));
    if (row > 0) fill(1, row, wxColour(251, 248, 123));
    fill(7, row, wxColour(132, 192, 253));
    if (row > 0)
      for (int col = 5; col < 7; ++col) fill(col, row, wxColour(190, 249, 189));
    if (row > 2)
      for (int col = 2; col < 5; ++col) fill(col, row, wxColour(224, 150, 95));
  }
  for (int col = 2; col < 7; ++col) fill(col, 6, wxColour(248, 204, 124));
  // The bitmap must be released from the drawing context before it is handed out for use
  // elsewhere.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

}  // namespace

const platform::ResourceTable& BrowserResources() {
  static const platform::ResourceTable table = MakeBrowserResources();
  static std::once_flag added;
  // The chain is given a pointer to the table, which is why the table is static. call_once keeps
  // it from being added again on later calls.
  std::call_once(added, [] { platform::ResourceChain::Instance().Add(&table); });
  return table;
}

wxString BrowserString(int id) {
  // Called first so that the table is in the chain before the search. An id that is found nowhere
  // gives an empty string.
  const platform::ResourceTable& own = BrowserResources();
  if (auto text = platform::ResourceChain::Instance().FindString(id)) return wxString::FromUTF8(*text);
  if (const std::string* text = own.FindString(id)) return wxString::FromUTF8(*text);
  return {};
}

wxBitmap BrowserIcon(int id) {
  wxBitmap bitmap = BitmapResources::Instance().Load(id);
  if (bitmap.IsOk()) return bitmap;
  if (id == kIdiPeriodicTable || id == kIdiBrowseElements) return DrawTableIcon(16);
  return wxNullBitmap;
}

// Returns the picker that was replaced, so a caller can put it back later. Setting an empty one
// brings back the built-in periodic table.
PeriodicTablePicker SetPeriodicTablePicker(PeriodicTablePicker picker) {
  std::lock_guard lock(pickerMutex);
  PeriodicTablePicker previous = std::move(CurrentPicker());
  CurrentPicker() = std::move(picker);
  return previous;
}

bool PickElementOnTable(wxWindow* parent, wxString& symbol) {
  PeriodicTablePicker picker;
  {
    std::lock_guard lock(pickerMutex);
    // The picker is copied under the lock but run outside it. If it ran with the lock held, a
    // picker that called SetPeriodicTablePicker would block on the same mutex.
    picker = CurrentPicker();
  }
  if (!picker) return RunPeriodicTable(parent, symbol);
  return picker(parent, symbol);
}

bool LoadUserElementDatabase() {
  // Other applications have no user database to load here. That counts as success, so callers
  // carry on with the elements already present.
  if (dynamic_cast<VelrixApp*>(wxTheApp) == nullptr) return true;
  return atomdata::GetDBase().Load(GetElementDatabase());
}

wxString MyRichPlainText(const std::string& markup) {
  std::string text;
  for (const MyRichRun& run : ParseMyRich(markup)) text += run.text;
  return wxString::FromUTF8(text);
}

}  // namespace velrix
