// File types of the Open and Save As dialogs: the document templates' own
// types, the extra types that documents read or write in side formats, and
// the mapping from the entry the user chose back to a template and a format.
//
// The mapping is kept beside the list of entries as it is built, so that a
// template that contributes no entry (no name or no extension) never shifts
// the format numbers of the entries after it.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <string>
#include <vector>

// One extra file type and the template that handles it.
struct FileTypeFilter {
  std::string description;  // "Kepler Spectrum Files (*.spc)"
  std::string pattern;      // "*.spc"
  std::string templateId;   // the template's registered type identifier; empty: the application
  // Whether the file at a path is of this type by its content; asked only
  // when several types share the file's extension. Empty: any file is.
  std::function<bool(const std::string& path)> recognises = {};
};

// What the dialogs need of a document template.
struct TemplateTypeInfo {
  std::string filterName;  // "EDS Spectrum Files (*.eds)"
  std::string filterExt;   // ".eds"
  std::string typeId;      // "VelrixEDS.eds.4"
};

// What one entry of a dialog's type list stands for.
struct FilterChoice {
  enum class Kind { Template, Extra, AllFiles };
  Kind kind = Kind::AllFiles;
  int templateIndex = -1;  // Template: index into the templates given
  int format = 0;          // Extra: 1-based number of the extra (or save) type
};

struct FilterList {
  std::vector<std::string> descriptions;
  std::vector<std::string> patterns;
  std::vector<FilterChoice> choices;  // one per entry, same order
  int initialIndex = 0;               // the entry selected first (0-based)
  std::string defaultExt;             // without the dot; empty when none

  // "desc|pattern|desc|pattern" as wxFileDialog takes it.
  std::string WildcardText() const;
  // The choice for a 0-based dialog index; AllFiles for an index out of range.
  FilterChoice Choice(int index) const;
  // The entry a dialog selects first when the user last chose the entry
  // described so: that entry where the list has it, else initialIndex.
  int IndexOf(const std::string& lastDescription) const;
};

extern const char* const kAllFilesDescription;  // "All Files (*.*)"

// Open dialog: the templates' entries (onlyTemplate >= 0: that template
// alone), then one entry per extra type, then All Files.
FilterList BuildOpenFilters(const std::vector<TemplateTypeInfo>& templates, int onlyTemplate,
                            const std::vector<FileTypeFilter>& extras);

// Save As dialog for a document of one template: its entry, then one entry
// per save type (format = 1-based position), then All Files.
FilterList BuildSaveFilters(const TemplateTypeInfo& docTemplate,
                            const std::vector<FileTypeFilter>& saveTypes);

// The format number a document receives for extra type k (1-based): k less
// the number of extra types before it that name another template, i.e. its
// position among the extra types of the same template. 0 when k is out of range.
int ExtraFormatNumber(const std::vector<FileTypeFilter>& extras, int k);

// Whether the file name matches a pattern of the form "*.ext" (or several
// joined by ';'), the extension compared without regard to case.
bool FileMatchesPattern(const std::string& fileName, const std::string& pattern);

// The extra type (1-based) a file opened without a chosen type is read as:
// the only type whose pattern matches its name; among several, the first
// that recognises its content. 0 when none does.
int ExtraTypeForPath(const std::vector<FileTypeFilter>& extras, const std::string& path);

// Why a file named to be opened cannot be read, as a sentence for the user
// ("The file x does not exist.", "... cannot be read: Permission denied.");
// empty when it can be opened for reading. Surrounding double quotes (a
// path handed over by the desktop) are ignored.
std::string UnreadableFileProblem(const std::string& path);

// The extension (with its dot) that the file name takes when the user picks
// entry index of a Save As list built by BuildSaveFilters; empty for All
// Files. A pattern without a dot gives the whole pattern.
std::string SaveChoiceExtension(const FilterList& list, int index, const TemplateTypeInfo& docTemplate,
                                const std::vector<FileTypeFilter>& saveTypes);

// The name typed in the dialog given the new extension: the file name and
// extension alone, extension replaced. Unchanged when ext or name is empty.
std::string SwitchExtension(const std::string& typedName, const std::string& ext);

// The default name of an untitled document: the title cut before its first
// character of " #%;/\", followed by the template's extension when it has one.
std::string DefaultSaveName(const std::string& title, const std::string& filterExt);

// Counted locks of view classes: a class stays locked until it was unlocked
// as often as it was locked, so two workers on one view class each keep the
// document open.
class ViewLockCounts {
public:
  void Lock(const void* viewClass);
  // Unlocking a class that is not locked does nothing.
  void Unlock(const void* viewClass);
  bool IsLocked(const void* viewClass) const;
  bool HasLocked() const { return !locks_.empty(); }

private:
  std::vector<std::pair<const void*, int>> locks_;  // in the order first locked
};
