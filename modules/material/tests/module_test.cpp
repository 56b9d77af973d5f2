/*
 * Loads the built material library the way a host does and checks the record that its entry
 * function fills in. The first test looks at the module's id, toolbar, strings and hooks, the
 * second at the clipboard format ids, which must survive repeated loading, and the third calls the
 * entry directly to test its version check. The test program also uses the material code itself,
 * so the ids it sees can be compared before and after the library is loaded.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "material/clipboard.h"
#include "material/materials.h"
#include "material/module.h"
#include "platform/dynlib.h"
#include "velrix/modules.h"

using namespace material;

namespace {

// Falls back to the current directory when the variable is not set. The path is made absolute so
// that it does not depend on where the loader would look.
std::filesystem::path LibraryPath() {
  const char* dir = std::getenv("VELRIX_PROGRAM_DIR");
  return std::filesystem::absolute(std::filesystem::path(dir ? dir : ".") / "libmaterial.so");
}

}  // namespace

TEST(MaterialModule, EntryDescribesTheModule) {
  velrix::ModuleStruct record;
  std::string error;
  ASSERT_TRUE(record.LoadModule(LibraryPath(), &error)) << error;
  EXPECT_TRUE(record.IsMod());
  EXPECT_EQ(record.resourceId, 5007u);
  EXPECT_EQ(record.menus, nullptr);
  EXPECT_EQ(record.ModuleId(), "");
  EXPECT_EQ(record.commandCount, 0);
  ASSERT_NE(record.toolbar, nullptr);
  // The sequence matters as well as the contents: 5705 stands before 5704, and the images are
  // matched to the commands by number.
  EXPECT_EQ(record.toolbar->commands, (std::vector<int>{5703, 5705, 5704}));
  EXPECT_EQ(record.toolbar->images.size(), record.toolbar->commands.size());
  ASSERT_NE(record.resources, nullptr);
  // FindString answers with a pointer, so it is asserted before the next line dereferences it.
  ASSERT_NE(record.resources->FindString(kIdsNewStandard), nullptr);
  EXPECT_EQ(*record.resources->FindString(kIdsNewStandard), "New Standard");

  // Only the template hook (which registers nothing) and the abort hook.
  const velrix::ModuleHooks& h = record.hooks;
  ASSERT_NE(h.RegisterDocTemplates, nullptr);
  // A null argument is acceptable because this hook registers nothing and has no use for it.
  h.RegisterDocTemplates(nullptr);
  ASSERT_NE(h.AbortModule, nullptr);
  h.AbortModule();
  EXPECT_EQ(h.ModuleCommand, nullptr);
  EXPECT_EQ(h.ModuleCommandUI, nullptr);
  EXPECT_EQ(h.RunModuleTemplate, nullptr);
  EXPECT_EQ(h.ImportKindFile, nullptr);
  EXPECT_EQ(h.UpdateResultFile, nullptr);
  EXPECT_EQ(h.SetModuleECal, nullptr);
  EXPECT_EQ(h.SetModuleDrift, nullptr);
  EXPECT_EQ(h.CanCloseModule, nullptr);
  EXPECT_EQ(h.IsModuleRunning, nullptr);
}

TEST(MaterialModule, LoadingAgainKeepsTheFormatIds) {
  // Taken before any library is loaded, so that ids handed out again during loading would differ
  // from these.
  const std::vector<unsigned> before = {GetAnalyteFormatId(), KnownFrmtID, GetStandardFormatId(),
                                        GetCalibrationAnalyteFormatId(), Material::PrivateClipboardType};
  // Both records stay alive to the end of the test, so the second load happens while the first is
  // still in place.
  velrix::ModuleStruct first, second;
  ASSERT_TRUE(first.LoadModule(LibraryPath()));
  ASSERT_TRUE(second.LoadModule(LibraryPath()));
  EXPECT_EQ((std::vector<unsigned>{GetAnalyteFormatId(), KnownFrmtID, GetStandardFormatId(),
                                   GetCalibrationAnalyteFormatId(), Material::PrivateClipboardType}),
            before);
  const char* names[] = {kAnalyteFormatName, kKnownFormatName, kStandardFormatName,
                         kCalibrationAnalyteFormatName, kMaterialFormatName};
  for (size_t i = 0; i < before.size(); ++i) {
    // Registering the name must find the existing entry, and the lookup by id must lead back to
    // the same name.
    EXPECT_EQ(RegisterClipboardFormat(names[i]), before[i]) << names[i];
    EXPECT_EQ(GetClipboardFormatName(before[i]), names[i]);
  }
  // Formats were registered in their order.
  for (size_t i = 1; i < before.size(); ++i) EXPECT_LT(before[i - 1], before[i]);
}

TEST(MaterialModule, ARecordOfAnotherLayoutIsRefused) {
  velrix::ModuleStruct record;
  // The host sets the layout version before the entry runs; a library
  // built against another one must answer false. Called directly here.
  platform::DynamicLibrary library;
  ASSERT_TRUE(library.Load(LibraryPath())) << library.Error();
  auto* entry = library.Function<velrix::InitModuleFunction>(velrix::kInitModuleEntry);
  ASSERT_NE(entry, nullptr);
  // One above the current layout is enough to be refused, which shows that the entry does not
  // accept newer versions either.
  record.version = velrix::kModuleStructVersion + 1;
  EXPECT_FALSE(entry(&record));
  // The same record is accepted once its version is right, so a refusal leaves it usable. A null
  // record is answered with false, not dereferenced.
  record.version = velrix::kModuleStructVersion;
  EXPECT_TRUE(entry(&record));
  EXPECT_FALSE(entry(nullptr));
}
