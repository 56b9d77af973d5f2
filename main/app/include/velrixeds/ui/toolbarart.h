// Pictures of the spectrum program's own toolbar commands (the result
// panes, the element chooser and the pattern search), drawn for the size
// asked and served through the toolkit's art provider under these ids.
#pragma once

#include <wx/bitmap.h>
#include <wx/string.h>

namespace velrixeds {

inline constexpr const char* kArtFittedPeaks = "velrix-fitted-peaks";
inline constexpr const char* kArtSearchResults = "velrix-search-results";
inline constexpr const char* kArtPatternResults = "velrix-pattern-results";
inline constexpr const char* kArtChooseElements = "velrix-choose-elements";
inline constexpr const char* kArtIdentifyPatterns = "velrix-identify-patterns";

// The program's picture for the splash window and the About box: its name
// and version over a drawn spectrum.
wxBitmap ProgramPicture(const wxString& version);

// Puts the provider of these pictures first among the toolkit's art
// providers; once per program.
void InstallToolbarArt();
// Serves the pictures of the property sheets' tabs (bitmap resources by
// the pages' tab icon numbers), drawn from the toolkit's and these art.
void InstallTabIcons();

}  // namespace velrixeds
