/*
 * Builds the description and pattern lists for choosing files to open or save, and answers what
 * follows from a choice: which template or format an entry stands for, which extension or name to
 * propose, and why a file cannot be read. A FilterList is three parallel vectors filled through
 * AddEntry, so one index selects the same entry in each. Format numbers count from 1, and 0 means
 * none. ViewLockCounts stands apart and keeps nested lock counts per view class.
 */
#include "kolmmfc/doctypes.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

const char* const kAllFilesDescription = "All Files (*.*)";

// Pairs are joined without a trailing bar, for example "Text|*.txt|All Files (*.*)|*.*"; an empty
// list gives an empty string.
std::string FilterList::WildcardText() const {
  std::string text;
  for (size_t i = 0; i < descriptions.size(); ++i) {
    if (i) text += '|';
    text += descriptions[i];
    text += '|';
    text += patterns[i];
  }
  return text;
}

// An index outside the list gives the same default FilterChoice that AddAllFiles stores, so a
// negative index is handled like that entry.
FilterChoice FilterList::Choice(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= choices.size()) return {};
  return choices[static_cast<size_t>(index)];
}

namespace {

void AddEntry(FilterList& list, std::string description, std::string pattern, FilterChoice choice) {
  list.descriptions.push_back(std::move(description));
  list.patterns.push_back(std::move(pattern));
  list.choices.push_back(choice);
}

// A template contributes an entry only with both a name and an extension;
// the first template of the list that contributes sets the default.
void AddTemplateEntry(FilterList& list, const TemplateTypeInfo& info, int index, bool first) {
  if (info.filterName.empty() || info.filterExt.empty()) return;
  if (first) {
    // Taken before AddEntry runs, so the current size is the index this entry is about to get.
    list.initialIndex = static_cast<int>(list.choices.size());
    list.defaultExt = info.filterExt[0] == '.' ? info.filterExt.substr(1) : info.filterExt;
  }
  FilterChoice choice;
  choice.kind = FilterChoice::Kind::Template;
  choice.templateIndex = index;
  AddEntry(list, info.filterName, "*" + info.filterExt, choice);
}

void AddAllFiles(FilterList& list) { AddEntry(list, kAllFilesDescription, "*.*", FilterChoice{}); }

}  // namespace

// Matches the last used description exactly; an empty or unknown one falls back to initialIndex.
int FilterList::IndexOf(const std::string& lastDescription) const {
  for (size_t i = 0; i < descriptions.size(); ++i)
    if (!lastDescription.empty() && descriptions[i] == lastDescription) return static_cast<int>(i);
  return initialIndex;
}

// Orders the entries as templates, extras, All Files. A valid onlyTemplate limits the templates to
// that one but keeps its index in the full vector; a negative or too large value goes through them
// all.
FilterList BuildOpenFilters(const std::vector<TemplateTypeInfo>& templates, int onlyTemplate,
                            const std::vector<FileTypeFilter>& extras) {
  FilterList list;
  if (onlyTemplate >= 0 && static_cast<size_t>(onlyTemplate) < templates.size()) {
    AddTemplateEntry(list, templates[static_cast<size_t>(onlyTemplate)], onlyTemplate, true);
  } else {
    for (size_t i = 0; i < templates.size(); ++i) AddTemplateEntry(list, templates[i], static_cast<int>(i), i == 0);
  }
  for (size_t k = 0; k < extras.size(); ++k) {
    FilterChoice choice;
    choice.kind = FilterChoice::Kind::Extra;
    choice.format = static_cast<int>(k) + 1;
    AddEntry(list, extras[k].description, extras[k].pattern, choice);
  }
  AddAllFiles(list);
  return list;
}

FilterList BuildSaveFilters(const TemplateTypeInfo& docTemplate, const std::vector<FileTypeFilter>& saveTypes) {
  FilterList list;
  AddTemplateEntry(list, docTemplate, 0, true);
  for (size_t k = 0; k < saveTypes.size(); ++k) {
    FilterChoice choice;
    choice.kind = FilterChoice::Kind::Extra;
    // SaveChoiceExtension subtracts 1 from this number to index saveTypes, so both functions must
    // be given the same vector.
    choice.format = static_cast<int>(k) + 1;
    AddEntry(list, saveTypes[k].description, saveTypes[k].pattern, choice);
  }
  AddAllFiles(list);
  return list;
}

// Turns k, a position counted from 1 over all extras, into a number among the extras with the same
// templateId. It starts at k and drops one for each earlier entry of another template: with ids A,
// B, A, k = 3 gives 2.
int ExtraFormatNumber(const std::vector<FileTypeFilter>& extras, int k) {
  if (k < 1 || static_cast<size_t>(k) > extras.size()) return 0;
  const std::string& id = extras[static_cast<size_t>(k - 1)].templateId;
  int format = k;
  for (int i = 0; i < k - 1; ++i)
    if (extras[static_cast<size_t>(i)].templateId != id) --format;
  return format;
}

// Compares without regard to case against each piece between semicolons. A leading '*' makes the
// rest a required ending, and the name must be longer than that ending: "*.txt" takes "a.TXT" but
// not ".txt". "*.*" also takes names without a dot.
bool FileMatchesPattern(const std::string& fileName, const std::string& pattern) {
  auto lower = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  const std::string name = lower(fileName);
  size_t start = 0;
  while (start <= pattern.size()) {
    const size_t end = std::min(pattern.find(';', start), pattern.size());
    const std::string one = lower(pattern.substr(start, end - start));
    if (one == "*.*" || one == "*") return true;
    if (one.size() > 1 && one[0] == '*') {
      const std::string tail = one.substr(1);
      if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) return true;
    } else if (!one.empty() && name == one) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

int ExtraTypeForPath(const std::vector<FileTypeFilter>& extras, const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::vector<int> matching;
  for (size_t i = 0; i < extras.size(); ++i)
    if (FileMatchesPattern(name, extras[i].pattern)) matching.push_back(static_cast<int>(i) + 1);
  // A sole pattern match is accepted without calling its recogniser. With several, order decides:
  // the first type that has no recogniser, or whose recogniser accepts the full path, is taken.
  if (matching.size() == 1) return matching[0];
  for (int k : matching) {
    const FileTypeFilter& type = extras[static_cast<size_t>(k - 1)];
    if (!type.recognises || type.recognises(path)) return k;
  }
  return 0;
}

std::string UnreadableFileProblem(const std::string& quoted) {
  std::string path = quoted;
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) {
    // A missing file (also below a name that is no folder), or one behind a
    // folder that cannot be searched.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
      return "The file " + path + " cannot be read: " + ec.message() + ".";
    return "The file " + path + " does not exist.";
  }
  // Tested before fopen, because on some systems a folder opens for reading and fails only at the
  // first read.
  if (fs::is_directory(status)) return path + " is a folder, not a file.";
  // Cleared so that a failure that sets no errno gets the general wording, not a stale error.
  errno = 0;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    return {};
  }
  const int error = errno;
  return "The file " + path + " cannot be read: " + (error ? std::strerror(error) : "it cannot be opened") + ".";
}

std::string SaveChoiceExtension(const FilterList& list, int index, const TemplateTypeInfo& docTemplate,
                                const std::vector<FileTypeFilter>& saveTypes) {
  FilterChoice choice = list.Choice(index);
  switch (choice.kind) {
    case FilterChoice::Kind::Template:
      return docTemplate.filterExt;
    case FilterChoice::Kind::Extra: {
      if (choice.format < 1 || static_cast<size_t>(choice.format) > saveTypes.size()) return {};
      const std::string& pattern = saveTypes[static_cast<size_t>(choice.format - 1)].pattern;
      size_t dot = pattern.rfind('.');
      return dot == std::string::npos ? pattern : pattern.substr(dot);
    }
    case FilterChoice::Kind::AllFiles:
      break;
  }
  return {};
}

// Returns the bare file name with its extension replaced: "out/plot.txt" with ".csv" gives
// "plot.csv". A typed name ending in a separator has no file name and comes back unchanged.
std::string SwitchExtension(const std::string& typedName, const std::string& ext) {
  if (ext.empty() || typedName.empty()) return typedName;
  std::filesystem::path name = std::filesystem::path(typedName).filename();
  if (name.empty()) return typedName;
  name.replace_extension(std::filesystem::path(ext));
  return name.string();
}

// Cuts the title at the first listed character, then adds the extension: "Plot 1" with ".txt"
// gives "Plot.txt".
std::string DefaultSaveName(const std::string& title, const std::string& filterExt) {
  std::string name = title.substr(0, title.find_first_of(" #%;/\\"));
  if (filterExt.empty()) return name;
  // A title that already ends in the extension takes it once.
  const auto lower = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  if (name.size() > filterExt.size() &&
      lower(name.substr(name.size() - filterExt.size())) == lower(filterExt))
    return name;
  return name + filterExt;
}

void ViewLockCounts::Lock(const void* viewClass) {
  for (auto& lock : locks_)
    if (lock.first == viewClass) {
      ++lock.second;
      return;
    }
  locks_.emplace_back(viewClass, 1);
}

// The entry is erased when its count reaches zero, because IsLocked tests only for presence. An
// Unlock without an entry does nothing.
void ViewLockCounts::Unlock(const void* viewClass) {
  for (auto it = locks_.begin(); it != locks_.end(); ++it)
    if (it->first == viewClass) {
      if (--it->second == 0) locks_.erase(it);
      return;
    }
}

bool ViewLockCounts::IsLocked(const void* viewClass) const {
  for (const auto& lock : locks_)
    if (lock.first == viewClass) return true;
  return false;
}
