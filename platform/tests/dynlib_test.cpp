/*
 * Checks how Windows library and entry names map to their Linux forms, then loads a library and
 * looks up entries by such names. The name tests are tables of plain string calls, while the
 * loading tests open a real module at the path in PLATFORM_TEST_MODULE. Failure shows in the
 * result of Load or Symbol, and the reason is read from Error() afterwards.
 */
#include "platform/dynlib.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(LibraryNames, WindowsNamesMapToSharedObjects) {
  struct Case {
    const char* windows;
    const char* linux;
  };
  // The prefix goes on the last path part and is not doubled for libplotix.so. VISA32.DLL is
  // lowered, and korvan.hvd shows that an extension other than .dll stays.
  const Case cases[] = {{"x.dll", "libx.so"},
                        {"visa32.dll", "libvisa32.so"},
                        {"VISA32.DLL", "libvisa32.so"},
                        {"cellix", "libcellix.so"},
                        {"libplotix.so", "libplotix.so"},
                        {"korvan.hvd", "libkorvan.hvd"},
                        {"modules\\assay.dll", "modules/libassay.so"},
                        {"/opt/velrix/handel.dll", "/opt/velrix/libhandel.so"}};
  for (const auto& c : cases) EXPECT_EQ(LibraryFileName(c.windows), c.linux) << c.windows;
}

TEST(LibraryNames, DecoratedEntriesMapToPlainNames) {
  struct Case {
    const char* decorated;
    const char* plain;
  };
  // An @ counts as decoration only with digits alone after it, so _Name@4x stays whole.
  // _cdecl_name keeps its underscore for want of that suffix, and @4 stays because no name would
  // remain.
  const Case cases[] = {{"_InitModule@4", "InitModule"},
                        {"_BuildInInstrument@24", "BuildInInstrument"},
                        {"_GetDeviceInfo@4", "GetDeviceInfo"},
                        {"@Fast@8", "Fast"},
                        {"InitModule@4", "InitModule"},
                        {"InitModule", "InitModule"},
                        {"_cdecl_name", "_cdecl_name"},
                        {"_Name@", "_Name@"},
                        {"_Name@4x", "_Name@4x"},
                        {"?Func@@YAXH@Z", "?Func@@YAXH@Z"},
                        {"@4", "@4"}};
  for (const auto& c : cases) EXPECT_EQ(PlainEntryName(c.decorated), c.plain) << c.decorated;
}

TEST(DynamicLibrary, LoadsByAbsolutePathAndFindsDecoratedEntries) {
  DynamicLibrary lib;
  ASSERT_TRUE(lib.Load(PLATFORM_TEST_MODULE)) << lib.Error();
  using Init = int(int);
  Init* init = lib.Function<Init>("_InitModule@4");
  ASSERT_NE(init, nullptr) << lib.Error();
  EXPECT_EQ(init(20), 41);
  EXPECT_NE(lib.Symbol("BuildInInstrument"), nullptr);
  EXPECT_EQ(lib.Symbol("_Missing@8"), nullptr);
  EXPECT_NE(lib.Error().find("Missing"), std::string::npos);

  // Ownership passes to the new object, so lib must report itself unloaded.
  DynamicLibrary moved = std::move(lib);
  EXPECT_FALSE(lib.IsLoaded());
  EXPECT_TRUE(moved.IsLoaded());
}

TEST(DynamicLibrary, FailuresExplainThemselves) {
  DynamicLibrary lib;
  EXPECT_FALSE(lib.Load("libplatform_test_module.so"));
  EXPECT_NE(lib.Error().find("absolute"), std::string::npos);
  EXPECT_FALSE(lib.Load("/nonexistent/libx.so"));
  EXPECT_NE(lib.Error().find("/nonexistent/libx.so"), std::string::npos);
  EXPECT_EQ(lib.Symbol("InitModule"), nullptr);
}
