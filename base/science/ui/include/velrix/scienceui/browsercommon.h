// What the element, cross-section and overlap browsers share: their strings,
// their small pictures, the periodic-table picker behind their buttons, the
// loading of the user's database of the elements and MyRich labels as
// plain text.
//
// The pictures of the Windows resources (the periodic-table icon 2513 and the
// tab icon 2512) come from the bitmap resources of the modules when one has
// them and are drawn here otherwise.
#pragma once

#include <functional>
#include <string>

#include <wx/bitmap.h>
#include <wx/string.h>

#include "platform/resources.h"

class wxWindow;

namespace velrix {

inline constexpr int kIdsBrowseProperties = 2354;  // "Browse Properties for %s"
inline constexpr int kIdsTotalMu = 2355;
inline constexpr int kIdsPhotoMu = 2356;
inline constexpr int kIdsScatterMu = 2357;
inline constexpr int kIdsCoherentMu = 2358;
inline constexpr int kIdsIncoherentMu = 2359;
inline constexpr int kIdsBadMedium = 2362;

inline constexpr int kIdiBrowseElements = 2512;  // tab of the Browse Elements page
inline constexpr int kIdiPeriodicTable = 2513;   // small periodic-table buttons

// The browsers' strings (they join the resource chain on first use).
const platform::ResourceTable& BrowserResources();
// A string of the chain, or of the browsers' own table when no module in
// the chain has the id.
wxString BrowserString(int id);

// A picture of the bitmap resources, or the browsers' own drawing of icons
// 2512 and 2513.
wxBitmap BrowserIcon(int id);

// Asks the user for one element on the periodic table; true with the
// symbol when one was clicked. The browsers call it behind their
// periodic-table buttons.
using PeriodicTablePicker = std::function<bool(wxWindow* parent, wxString& symbol)>;
// Installs the picker (null: the default one, the modal periodic table of
// RunPeriodicTable); answers the previous one.
PeriodicTablePicker SetPeriodicTablePicker(PeriodicTablePicker picker);
bool PickElementOnTable(wxWindow* parent, wxString& symbol);

// Loads the current user's database of the elements when the application is
// the suite's; false when that load failed. Other hosts (tools, tests) keep
// the database they loaded themselves.
bool LoadUserElementDatabase();

// The text a MyRich label shows (Symbol-font codes as their characters, the
// shifts dropped): "K\sa\r\d1\n" gives "Kα1".
wxString MyRichPlainText(const std::string& markup);

}  // namespace velrix
