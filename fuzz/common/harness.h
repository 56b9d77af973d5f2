// What every fuzz target shares: the process set-up (a private configuration
// folder, the program folder of the build), the checks that stop the run
// with a message (libFuzzer then saves the input as the reproducer), and the
// write-read round trip of archive records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive.h"

namespace fuzz {

// Sets the environment once per process: VELRIX_CONFIG_DIR to a folder of
// its own (the registry hives), VELRIX_PROGRAM_DIR to the build's program
// folder (the element database).
//
// A run's coverage depends on the names the code under test handles, so the
// names must be the same from run to run: with VELRIX_FUZZ_WORK set (the
// test command's fixed-seed pass, which runs one process at a time) every
// folder and file lies in its folder "velrix-fuzz" under a fixed name. Without it (runs
// by hand, which may start several processes of a target) each process
// takes a folder named after its process id in the temporary folder.
void InitEnvironment();

// A scratch file of the process (the files a target writes to read them
// back): in the folder above, name alone, removed with it.
std::string ScratchFile(const std::string& name);

// Stops the run: the program reads back something other than it wrote, or
// breaks a promise of its interface.
[[noreturn]] void Fail(const char* what, const std::string& detail = {});

inline void Check(bool ok, const char* what, const std::string& detail = {}) {
  if (!ok) Fail(what, detail);
}

inline std::vector<uint8_t> Bytes(const uint8_t* data, size_t size) { return {data, data + size}; }
inline std::string Text(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

// The first byte chooses among n readers of one family; the rest is the
// input.
struct Choice {
  unsigned which = 0;
  const uint8_t* data = nullptr;
  size_t size = 0;
};
inline bool Choose(const uint8_t* data, size_t size, unsigned n, Choice& c) {
  if (size == 0) return false;
  c.which = data[0] % n;
  c.data = data + 1;
  c.size = size - 1;
  return true;
}

// Loads a record through Serialize from bytes; false when the archive is
// refused (an ArchiveError: the reader's documented way of saying no).
template <class T, class Load>
bool LoadArchive(const std::vector<uint8_t>& bytes, T& record, Load load) {
  try {
    platform::Archive ar(bytes, "fuzz");
    load(ar, record);
    return true;
  } catch (const platform::ArchiveError&) {
    return false;
  }
}

// The bytes a record writes through its storing Serialize.
template <class T, class Store>
std::vector<uint8_t> StoreArchive(const T& record, Store store) {
  platform::Archive ar;
  T copy = record;
  store(ar, copy);
  return ar.TakeBuffer();
}

// What the program writes must read back to a record that writes the same
// bytes: written = store(record); read(written) must succeed and store again
// to written.
template <class T, class Load, class Store>
void CheckArchiveRoundTrip(const T& record, Load load, Store store, const char* what) {
  const std::vector<uint8_t> written = StoreArchive(record, store);
  T back = record;
  if (!LoadArchive(written, back, load)) Fail(what, "the written archive is refused when read back");
  Check(StoreArchive(back, store) == written, what, "the archive read back writes other bytes");
}

// For records whose Serialize is the one member for both directions.
template <class T>
void CheckSerializeRoundTrip(const T& record, const char* what) {
  auto serialize = [](platform::Archive& ar, T& r) { r.Serialize(ar); };
  CheckArchiveRoundTrip(record, serialize, serialize, what);
}

template <class T>
bool LoadSerialize(const uint8_t* data, size_t size, T& record) {
  return LoadArchive(Bytes(data, size), record, [](platform::Archive& ar, T& r) { r.Serialize(ar); });
}

// Text written by an export must import to a record that exports the same
// text.
template <class T, class Import, class Export>
void CheckTextRoundTrip(const T& record, Import import, Export exportText, const char* what) {
  const std::string written = exportText(record);
  T back = record;
  if (!import(written, back)) Fail(what, "the exported text is refused when imported");
  Check(exportText(back) == written, what, "the text imported back exports other text");
}

}  // namespace fuzz

namespace fuzz {

// The material family's text forms: ExportText writes a header line and a
// body to a storing archive; ImportText reads the body from a loading one.
template <class T>
std::string ExportMaterialText(const T& m) {
  platform::Archive ar;
  Check(m.ExportText(ar), "a text export is refused");
  return std::string(ar.Buffer().begin(), ar.Buffer().end());
}

template <class T>
bool ImportMaterialText(const std::string& body, T& m) {
  platform::Archive ar(std::vector<uint8_t>(body.begin(), body.end()), "fuzz");
  return m.ImportText(ar);
}

// The exported text, without its header line, imports into a fresh record
// that exports the same text.
template <class T>
void CheckMaterialTextRoundTrip(const T& m, const char* what) {
  const std::string text = ExportMaterialText(m);
  const size_t eol = text.find('\n');
  Check(eol != std::string::npos, what, "the exported text has no header line");
  T back;
  Check(ImportMaterialText(text.substr(eol + 1), back), what,
        "the exported text is refused when imported:\n" + text.substr(0, 2000));
  Check(ExportMaterialText(back) == text, what, "the text imported back exports other text");
}

}  // namespace fuzz
