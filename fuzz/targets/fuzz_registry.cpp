// The registry store's file: the text file of one hive in the configuration
// folder. The input is that file; the tree it holds is read key by key and
// value by value, saved again (a change forces the save) and read back: the
// tree must be the same, and its file the same bytes when saved once more.
#include <filesystem>
#include <fstream>
#include <map>

#include "harness.h"
#include "platform/registry.h"

namespace {

using Tree = std::map<std::string, std::pair<platform::ValueType, std::vector<uint8_t>>>;

// Every value below key, by its path "key\\...\\value"; deep trees are cut
// at a depth that no stored tree reaches.
void Collect(const platform::RegKey& key, const std::string& path, Tree& tree, int depth = 0) {
  if (depth > 64) return;
  for (const std::string& name : key.EnumValues()) {
    platform::ValueType type{};
    std::vector<uint8_t> data;
    if (key.QueryValue(name, type, data)) tree[path + "|" + name] = {type, std::move(data)};
  }
  for (const std::string& sub : key.EnumSubKeys()) {
    tree[path + "\\" + sub];
    Collect(key.OpenSub(sub), path + "\\" + sub, tree, depth + 1);
  }
}

Tree Read() {
  Tree tree;
  Collect(platform::RegKey::Root(platform::Hive::CurrentUser), "", tree);
  tree.erase("\\Fuzz");
  tree.erase("\\Fuzz|Saved");
  return tree;
}

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first path whose entry differs between two trees, for the report.
std::string Difference(const Tree& a, const Tree& b) {
  auto i = a.begin();
  auto j = b.begin();
  for (; i != a.end() && j != b.end(); ++i, ++j)
    if (i->first != j->first || i->second != j->second) return i->first + " / " + j->first;
  if (i != a.end()) return "only before: " + i->first;
  if (j != b.end()) return "only after: " + j->first;
  return {};
}

void Save(uint32_t mark) {
  platform::RegKey::Create(platform::Hive::CurrentUser, "Fuzz").SetDWord("Saved", mark);
  std::string error;
  fuzz::Check(platform::Registry::Flush(&error), "the registry cannot be saved", error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InitEnvironment();
  static bool quiet = [] {
    platform::Registry::SetProblemHandler([](const std::string&) {});
    return true;
  }();
  (void)quiet;
  platform::Registry::ResetForTests();
  const std::filesystem::path file = platform::Registry::HiveFile(platform::Hive::CurrentUser);
  std::filesystem::create_directories(file.parent_path());
  // A damaged file is kept aside under a name with the time and process;
  // those of the inputs before go, so that every input meets the same
  // folder (a run's coverage must not depend on how many inputs a second
  // took).
  std::error_code ec;
  const std::string damaged = file.filename().string() + ".damaged";
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec))
    if (entry.path().filename().string().rfind(damaged, 0) == 0) std::filesystem::remove(entry.path(), ec);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  platform::Registry::ResetForTests();  // the file as it now stands is read
  const Tree read = Read();
  (void)platform::Registry::TakeProblems();

  Save(1);
  platform::Registry::ResetForTests();
  const Tree reread = Read();
  fuzz::Check(reread == read, "the registry saved and read back holds another tree", Difference(read, reread));
  Save(1);
  const std::string saved = FileBytes(file);
  platform::Registry::ResetForTests();
  (void)Read();
  Save(1);
  fuzz::Check(FileBytes(file) == saved, "the registry file read back saves other bytes");
  platform::Registry::ResetForTests();
  return 0;
}
