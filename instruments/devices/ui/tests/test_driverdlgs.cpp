// The driver manager's windows on a serial resource that leads to the
// simulated spectrometer, with the spectrometer's plug-in in a private
// driver folder: the Select Driver list, the Assign Instrument Drivers
// tree with its working list, and the instrument combo boxes.
#include <wx/stattext.h>
#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/treectrl.h>

#include <filesystem>
#include <random>

#include "devices/ui/driverdlgs.h"
#include "devices/visadev.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "sim/korvan_simulator.h"
#include "visa32/visa.h"

namespace fs = std::filesystem;

namespace {

// Each case runs against its own registry key, its own driver folder and its own running
// simulator. SetUp fills the driver folder and points the driver search at it, then starts the
// simulator and stores its device path under the port's key. That order lets a case open a dialog
// at once and find exactly one plug-in and one live serial resource. TearDown takes the same
// things away again, since the port key and the driver folder setting would otherwise outlast the
// case.
class DriverDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The key carries the test's name, so cases do not share one application key.
    SetDeviceAppKey("Halvex\\DriverDialogTests\\" + std::string(info->name()));
    std::random_device rd;
    // The random suffix keeps runs at the same time, or folders left by a broken run, from meeting
    // in one place.
    folder_ = fs::temp_directory_path() / ("velrix-drivers-" + std::to_string(rd()));
    fs::create_directories(folder_ / "drivers");
    // replace sets the mode exactly, whatever the umask left on creation: owner only for both
    // folders, and read and write without execute for the copied plug-in.
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(folder_ / "drivers", fs::perms::owner_all, fs::perm_options::replace);
    // A copy in an otherwise empty folder makes the search result predictable: the cases count on
    // exactly one driver being found.
    fs::copy_file(platform::ProgramFolder() / "drivers" / "korvan.hvd", folder_ / "drivers" / "korvan.hvd");
    fs::permissions(folder_ / "drivers" / "korvan.hvd", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    SetDriverFolder(folder_ / "drivers");
    // Each case its own port among ASRL10..16 (no default device there).
    port_ = 10 + static_cast<int>(std::hash<std::string>{}(info->name()) % 7);
    // The serial library lists its ports as "ASRLn"; their settings live
    // under "ASRLn::INSTR".
    resource_ = "ASRL" + std::to_string(port_);
    // A failed assertion here leaves SetUp at once; the test body is then skipped, but TearDown
    // still runs. The device path is asked for only after the start.
    ASSERT_TRUE(sim_.Start());
    auto key = platform::RegKey::Create(platform::Hive::LocalMachine, PortKey());
    key.SetString("Device Path", sim_.DevicePath());
  }
  void TearDown() override {
    sim_.Stop();
    // Without this the resource would go on pointing at the device file of a simulator that has
    // stopped.
    platform::RegKey::Root(platform::Hive::LocalMachine).DeleteTree(PortKey());
    SetDriverFolder({});
    std::error_code ec;
    // The error_code overload does not throw, so a folder that cannot be removed does not fail the
    // case.
    fs::remove_all(folder_, ec);
  }
  // Built from resource_, so it is usable only after SetUp has chosen the port. Port 12, for
  // example, gives a key ending in "ASRL12::INSTR".
  std::string PortKey() const { return std::string(kVisaSettingsKey) + "\\" + resource_ + "::INSTR"; }
  std::string Drivers() const { return (folder_ / "drivers").string(); }

  // The description the serial library gives the port now; a stored
  // assignment is taken over only with it.
  std::string ListedDescription() const {
    // The callback captures nothing, so the name looked for and the description found travel
    // through the user pointer in this struct.
    struct Found {
      std::string resource, description;
    } now{resource_, ""};
    EnumVISA(
        VISASerial, false, -1,
        [](const DeviceInfoStruct& info, void* user) {
          auto* f = static_cast<Found*>(user);
          // A later match would overwrite an earlier one. With no match the description stays
          // empty, which is how a caller can tell that the port is not listed.
          if (info.name == f->resource) f->description = info.description;
          return true;
        },
        &now);
    return now.description;
  }

  // Enumerates anew on each call, so the description fits the listing of that moment. The file and
  // instrument names must equal the copied file and what the plug-in's GetDeviceInfo reports, or
  // the assignment would not be recognised.
  DeviceDriverInfoStruct Korvan() const {
    DeviceDriverInfoStruct r;
    r.resource = resource_;
    r.description = ListedDescription();
    r.driverFile = "korvan.hvd";
    r.instrument = "Korvan RCL Interface";
    return r;
  }

  fs::path folder_;
  int port_ = 0;
  std::string resource_;
  sim::KorvanSimulator sim_;
};

// The VXI row shows that the text follows the bits and not the order in which the flags are
// written. The NIDAQmx row shows that a bit can be set and still add no text.
TEST(DriverTexts, InterfacesAreNamedInBitOrder) {
  const struct {
    int bits;
    const char* text;
  } cases[] = {{0, ""},
               {InstrSerial, "Serial/Parallel Port"},
               {InstrGPIB | InstrSerial, "GPIB, Serial/Parallel Port"},
               {InstrVXI | InstrGPIBVXI, "VXI-GPIB, VXI"},
               {InstrNIDAQmx, ""},
               {InstrHandel | InstrTCPIP, "TCPIP, Handel"}};
  for (const auto& c : cases) EXPECT_EQ(FormatInterfaces(c.bits), c.text) << c.bits;
}

// Follows one assignment through two dialogs: the first adds a driver to a bare resource, the
// second opens on that result and removes the driver again. Each dialog is closed before the
// assignment is looked at.
TEST_F(DriverDialogTest, SelectDriverListsThePluginAndTakesTheCheckedRow) {
  DeviceDriverInfoStruct assignment;
  // Only the resource and its description are filled from the device entry; the driver fields stay
  // empty, so the dialog has to open with no row checked.
  assignment = DeviceInfoStruct{resource_, "Serial Port"};
  {
    SelectDriverDlg dlg(Drivers(), assignment, nullptr);
    // An assertion and not an expectation, because the next line reads element 0.
    ASSERT_EQ(dlg.Found().size(), 1u);
    EXPECT_EQ(dlg.Found()[0].instrument, "Korvan RCL Interface");
    auto* where = dynamic_cast<wxStaticText*>(dlg.FindWindow(kIdSelectDriverFolder));
    ASSERT_NE(where, nullptr) << "the dialog says where it looked for drivers";
    EXPECT_TRUE(where->GetLabel().Contains(wxString::FromUTF8(Drivers()))) << where->GetLabel();
    EXPECT_EQ(dlg.CheckedRow(), -1);
    dlg.CheckRow(0);
    // Show All fills again and keeps the checked driver.
    dlg.SetShowAll(true);
    EXPECT_EQ(dlg.CheckedRow(), 0);
    ASSERT_TRUE(dlg.TransferDataFromWindow());
  }
  EXPECT_EQ(assignment.driverFile, "korvan.hvd");
  EXPECT_EQ(assignment.instrument, "Korvan RCL Interface");
  // Choosing a driver must leave the resource and its description as they were passed in.
  EXPECT_EQ(assignment.resource, resource_);
  EXPECT_EQ(assignment.description, "Serial Port");
  {
    // Unchecking the only checked row clears the driver.
    SelectDriverDlg dlg(Drivers(), assignment, nullptr);
    EXPECT_EQ(dlg.CheckedRow(), 0);
    // CheckRow works as a toggle: the row came up checked from the stored driver, so the same call
    // that checked it above now clears it.
    dlg.CheckRow(0);
    ASSERT_TRUE(dlg.TransferDataFromWindow());
  }
  EXPECT_TRUE(assignment.driverFile.empty());
}

// The first row is the matching case and each other row changes one part of the identity. ASRL9
// lies below the range 10 to 16 that SetUp uses, so the fixture never sets that port up.
TEST_F(DriverDialogTest, AssignTreeTakesOverOnlyAssignmentsOfListedResourcesAsDescribedNow) {
  // A stored assignment is taken over when resource name and description
  // both match what the serial library lists now, and OK stores only the
  // assignments of the resources listed.
  const std::string listed = ListedDescription();
  ASSERT_FALSE(listed.empty()) << "the port is listed";
  const struct {
    const char* what;
    std::string resource;
    std::string description;
    bool listedWithDriver;
    bool storedOnOk;
  } cases[] = {
      {"same name and description", resource_, listed, true, true},
      {"description changed (the port was busy)", resource_, "Used Port " + std::to_string(port_), false, false},
      {"resource not present now", "ASRL9", listed, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeviceDriverInfoStruct stored = Korvan();
    stored.resource = c.resource;
    stored.description = c.description;
    std::vector<DeviceDriverInfoStruct> list = {stored};
    {
      AssignDriversDlg dlg(Drivers(), list, nullptr);
      int index = -1;
      // The position in Working() is also the index that FindResourceItem takes, so it is kept
      // instead of the entry.
      for (size_t i = 0; i < dlg.Working().size(); ++i) {
        EXPECT_NE(dlg.Working()[i].resource, "ASRL9") << "an absent resource is not listed";
        if (dlg.Working()[i].resource == resource_) index = static_cast<int>(i);
      }
      ASSERT_GE(index, 0);
      wxTreeItemId item = dlg.FindResourceItem(index);
      ASSERT_TRUE(item.IsOk());
      EXPECT_EQ(dlg.Tree()->GetItemState(item), c.listedWithDriver ? kStateDriver : kStateNoDriver);
      EXPECT_EQ(dlg.Tree()->GetItemText(item).Contains("(Korvan RCL Interface)"), c.listedWithDriver)
          << dlg.Tree()->GetItemText(item);
      // The tree and the working list are checked separately, because the tree could show one
      // state while the list that OK stores holds another.
      EXPECT_EQ(dlg.Working()[index].driverFile.empty(), !c.listedWithDriver);
      ASSERT_TRUE(dlg.TransferDataFromWindow());
    }
    // In the two rows that do not match, the list went in with one entry and must come back empty:
    // an assignment not taken over is not written back either.
    ASSERT_EQ(list.size(), c.storedOnOk ? 1u : 0u);
    if (c.storedOnOk) {
      EXPECT_EQ(list[0].resource, resource_);
      EXPECT_EQ(list[0].driverFile, "korvan.hvd");
    }
  }
}

// Removes the driver through the tree first and through ClearAll afterwards, then checks that the
// caller's list is emptied by the transfer.
TEST_F(DriverDialogTest, UnassignAndClearAllLeaveNothingAssigned) {
  std::vector<DeviceDriverInfoStruct> list = {Korvan()};
  AssignDriversDlg dlg(Drivers(), list, nullptr);
  int mine = -1;
  for (size_t i = 0; i < dlg.Working().size(); ++i)
    if (dlg.Working()[i].resource == resource_) mine = static_cast<int>(i);
  ASSERT_GE(mine, 0);
  // The driver file is present in the private folder, so the assignment taken over counts as
  // available.
  EXPECT_TRUE(dlg.Working()[mine].available);
  wxTreeItemId item = dlg.FindResourceItem(mine);
  dlg.Tree()->SelectItem(item);
  EXPECT_EQ(dlg.SelectedResource(), mine);
  // The ticked box removes the driver at once.
  dlg.ToggleState(item);
  EXPECT_EQ(dlg.Tree()->GetItemState(item), kStateNoDriver);
  EXPECT_TRUE(dlg.Working()[mine].driverFile.empty());
  std::vector<DeviceDriverInfoStruct> before = list;
  dlg.ClearAll();
  ASSERT_TRUE(dlg.TransferDataFromWindow());
  EXPECT_TRUE(list.empty());
}

TEST_F(DriverDialogTest, InstrumentListsOfferTheRolesTheDriverHas) {
  std::vector<DeviceDriverInfoStruct> list = {Korvan()};
  // The frame owns the choice box as its child, so destroying the frame at the end is enough for
  // both.
  auto* frame = new wxFrame(nullptr, wxID_ANY, "lists");
  auto* box = new wxChoice(frame, wxID_ANY);
  // Loading a second time must replace the entries. If they were appended, the count checked below
  // would be 2.
  for (int twice = 0; twice < 2; ++twice) LoadInstrIn(list, *box, "MCA Counts", resource_.c_str());
  ASSERT_EQ(box->GetCount(), 1u);
  EXPECT_EQ(box->GetString(0), "Korvan RCL Interface");
  EXPECT_EQ(box->GetSelection(), 0);
  LoadInstrOut(list, *box, "Sample Changer", nullptr);
  ASSERT_EQ(box->GetCount(), 1u);
  EXPECT_EQ(box->GetString(0), "Korvan RCL Interface");
  // A role the driver lacks lists nothing.
  LoadInstrOut(list, *box, "Filter Wheel", nullptr);
  EXPECT_EQ(box->GetCount(), 0u);
  // The plug-in declares a single channel, number 0, for this role, hence exactly one entry.
  LoadChsOut(list, 0, *box, "X-ray Source", 0);
  ASSERT_EQ(box->GetCount(), 1u);
  EXPECT_EQ(box->GetString(0), "Channel 0");
  frame->Destroy();
}

}  // namespace
