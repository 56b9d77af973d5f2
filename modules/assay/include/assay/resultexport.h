// The results files that outside programs read after an automated run: the
// results INI of a quantified sample and the header-only INI of a failed
// run, in the private-profile form (sections "[name]", lines "key=value",
// CR LF, Windows-1252; sections and keys found without regard to case).
//
// The results file is rewritten whole (atomically) on every export: the
// sections a results export writes ("Quantitative Results", "Acquisition
// Template n", "Layer n", "Layer n Analyte m") are first dropped, so that
// nothing of an earlier sample or run (more analytes, the results beside an
// error) is left for a reader to take as this one's; any other section of
// the file is kept. Values are written on one line: control characters in
// them become blanks, so a name cannot forge keys or sections.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace assay {

// A private-profile file in memory.
class IniFile {
public:
  // Reads the file when it exists; false with a reason when it exists but
  // cannot be read (a missing file is an empty one).
  bool Load(const std::filesystem::path& path, std::string* error = nullptr);
  // Replaces the key's value in place, or appends the key (and the section)
  // when missing.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  // The value; nothing when the section or key is missing.
  const std::string* Get(std::string_view section, std::string_view key) const;
  bool HasSection(std::string_view section) const;
  // Drops every section whose name the test accepts.
  void RemoveSections(const std::function<bool(const std::string&)>& test);
  // Writes the whole file atomically; false with a reason on failure.
  bool Save(const std::filesystem::path& path, std::string* error = nullptr) const;
  std::string Text() const;  // UTF-8, CR LF

private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
  };
  std::vector<std::string> Lines() const;
  Section* FindSection(std::string_view name);
  const Section* FindSection(std::string_view name) const;
  std::vector<Section> sections_;
};

// Whether a section is one that results exports write (see above).
bool IsResultSection(const std::string& name);
// A value on one line: control characters become blanks.
std::string IniValue(std::string_view text);

// The results header: section "Quantitative Results" with the calibration
// name, the kind of item ("Template Type"), the template count and the error
// text ("" after a successful solve).
void WriteResultsHeader(IniFile& ini, const char* itemKind, const std::string& calibrationName, int templateCount,
                        const std::string& error);
// Reads the results file, drops the sections of an earlier export, lets fill
// write the new ones and saves the file whole. False with a reason when no
// file is named or it cannot be read or written.
bool RewriteResults(const std::string& path, const std::function<void(IniFile&)>& fill, std::string* error);

// The header-only INI of a failed run: section "Quantitative Results" with
// the calibration name, "Template Type" "Calibration", the template count
// and the error text. False with a reason when it cannot be written.
bool WriteErrorINI(const std::string& calibrationName, int templateCount, const std::string& error,
                   const std::string& path, std::string* writeError = nullptr);

}  // namespace assay
