// The Instrument Settings pages: a serial resource led to a pseudo-terminal
// and a vendor library's path, both stored and in effect at once (the next
// enumeration and library search see them, with no restart).
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>

#include "devices/device.h"
#include "devices/ui/instrsettings.h"
#include "devices/vendorlib.h"
#include "devices/visadev.h"
#include "platform/registry.h"
#include "visa32/visa.h"

namespace fs = std::filesystem;

namespace {

// Each case gets its own application key and a plain frame to hold the page under test. The serial
// case works on one fixed port, ASRL15, whose settings TearDown deletes, so that the next run
// again starts with the port unlisted.
class InstrumentSettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    SetDeviceAppKey("Halvex\\InstrumentSettingsTests\\" + std::string(info->name()));
    frame_ = new wxFrame(nullptr, wxID_ANY, "Settings");
  }
  void TearDown() override {
    // Destroying the frame also destroys the pages created as its children, so the cases never
    // delete a page themselves.
    frame_->Destroy();
    platform::RegKey::Root(platform::Hive::LocalMachine).DeleteTree(std::string(kVisaSettingsKey) + "\\" + kPort);
    // Both descriptors are -1 until openpty succeeds, and the library case never opens them. They
    // stay open up to here so that the pseudo-terminal exists for the whole case.
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  // Runs a fresh enumeration on each call, so two calls around a change show whether it took
  // effect without a restart.
  static bool Listed(const std::string& resource) {
    std::vector<std::string> names;
    EnumVISA(VISASerial, false, -1, [](const DeviceInfoStruct& d, void* user) {
      static_cast<std::vector<std::string>*>(user)->push_back(d.name);
      return true;
    }, &names);
    return std::find(names.begin(), names.end(), resource) != names.end();
  }
  // The name of the settings key. The enumeration lists the same port as "ASRL15", without the
  // suffix.
  static constexpr const char* kPort = "ASRL15::INSTR";
  wxFrame* frame_ = nullptr;
  int master_ = -1, slave_ = -1;
};

// Takes the port from unlisted to listed and back to unlisted, with the refused paths and a
// vanished device file tried on the way.
TEST_F(InstrumentSettingsTest, ASerialResourceLedToAPseudoTerminalIsListedAtOnce) {
  char name[256] = {};
  // On success name holds the path of the slave end, which stands in for an instrument's device
  // file from here on.
  ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
  const std::string pty = name;
  const auto devices = FindSerialDevices();
  EXPECT_NE(std::find(devices.begin(), devices.end(), pty), devices.end()) << "the pseudo-terminal is offered";
  // Checked before anything is stored; otherwise the later success could come from a setting that
  // was already there.
  EXPECT_FALSE(Listed("ASRL15"));

  auto* page = new SerialPortsPage(frame_);
  ASSERT_TRUE(page->TransferDataToWindow());
  EXPECT_EQ(page->PathOf(15), "");
  EXPECT_FALSE(page->SetPath(pty)) << "no resource chosen";
  page->Select(15);
  // One path is empty, one is relative, and one is absolute but has a line break in it.
  struct Refused { const char* path; } refused[] = {{""}, {"dev/pts/3"}, {"/dev/pts/3\nx"}};
  for (const auto& r : refused) {
    EXPECT_FALSE(page->SetPath(r.path)) << r.path;
    EXPECT_FALSE(page->LastError().empty());
  }
  ASSERT_TRUE(page->SetPath(pty));
  EXPECT_EQ(page->PathOf(15), pty);
  ASSERT_TRUE(page->TransferDataFromWindow());
  EXPECT_TRUE(Listed("ASRL15")) << "the serial library opens the stored device file";
  // The page tells which device file a resource opens, and one that is
  // gone (the instrument's line lost) as not present.
  EXPECT_EQ(page->ShownPath(15), wxString(pty));
  EXPECT_NE(page->InUseText().Find(wxString("ASRL15::INSTR opens " + pty)), wxNOT_FOUND) << page->InUseText();
  const std::string gone = "/dev/pts/no-such-terminal";
  // A well-formed path is accepted even when nothing exists there: absence is shown to the user,
  // not refused.
  ASSERT_TRUE(page->SetPath(gone));
  EXPECT_EQ(page->ShownPath(15), wxString(gone + " (not present)"));
  EXPECT_NE(page->InUseText().Find(wxString(gone + ", which is not present now")), wxNOT_FOUND) << page->InUseText();
  ASSERT_TRUE(page->SetPath(pty));

  // Default takes the setting out again.
  page->Select(15);
  page->UseDefault();
  ASSERT_TRUE(page->TransferDataFromWindow());
  auto key = platform::RegKey::Open(platform::Hive::LocalMachine, std::string(kVisaSettingsKey) + "\\" + kPort);
  // Either outcome will do: the whole key gone, or the key kept without this value.
  EXPECT_FALSE(key.IsOpen() && key.HasValue("Device Path"));
  EXPECT_FALSE(Listed("ASRL15"));
  // Port n maps to ttyS(n-1), so port 1 gives ttyS0. Port 15 has no default, which is why it drops
  // out of the list once its setting is gone.
  EXPECT_EQ(DefaultSerialPath(1), "/dev/ttyS0");
  EXPECT_EQ(DefaultSerialPath(15), "");
}

TEST_F(InstrumentSettingsTest, ALibraryPathIsCheckedStoredAndFoundAtOnce) {
  const fs::path library = fs::temp_directory_path() / ("velrix-libhandel-" + std::to_string(::getpid()) + ".so");
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before the page checks it. Its content is plain text, which shows that the check does not load
  // the library.
  std::ofstream(library) << "not loaded here";
  auto* page = new InstrumentLibrariesPage(frame_);
  ASSERT_TRUE(page->TransferDataToWindow());
  const auto& libraries = InstrumentLibraries();
  size_t handel = 0;
  while (handel < libraries.size() && std::string(libraries[handel].windowsName) != "handel.dll") ++handel;
  // The search stops at size() when no entry matches; this keeps such an index from reaching
  // Field().
  ASSERT_LT(handel, libraries.size());
  // The first path is relative; the second is absolute but names no file.
  for (const char* bad : {"libhandel.so", "/nonexistent/libhandel.so"}) {
    // ChangeValue, unlike SetValue, sends no text event, so the result comes from Validate alone.
    page->Field(handel)->ChangeValue(bad);
    EXPECT_FALSE(page->Validate()) << bad;
    EXPECT_TRUE(page->LastError().Contains("XIA Handel")) << page->LastError();
  }
  page->Field(handel)->ChangeValue(library.string());
  ASSERT_TRUE(page->Validate());
  ASSERT_TRUE(page->TransferDataFromWindow());
  // The library search is asked directly after the transfer, with nothing reloaded in between.
  EXPECT_EQ(FindVendorLibrary("handel.dll"), library);
  // Emptied: looked for in the system folders again.
  page->Field(handel)->ChangeValue("");
  ASSERT_TRUE(page->TransferDataFromWindow());
  EXPECT_EQ(GetInstrumentLibrarySetting("handel.dll"), "");
  fs::remove(library);
}

}  // namespace
