// The host's side of the spectrometer's pages: the device library loads the
// plug-in from the driver folder for a serial resource served by the
// simulated spectrometer, builds the three devices as a sheet would, and
// each device's CreateEditPage hands back its page, which loads the
// device's settings and writes a user's edit back into the plug-in's device.
#include "devices/drivers.h"
#include "devices/devhelpers.h"
#include "devices/ui/builtinpages.h"
#include "korvan/ui/korvanpages.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "sim/korvan_simulator.h"
#include "visa32/visa.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Writing, reading and loading the devices all use this list name, and they have to agree on it.
constexpr const char* kList = "Velrix EDS";
constexpr const char* kResource = "ASRL1::INSTR";

// No main loop runs inside a test, so pending events are handled here, in 20 rounds with 5 ms
// pauses for those that arrive late.
void Pump() {
  for (int i = 0; i < 20; ++i) {
    wxTheApp->ProcessPendingEvents();
    while (wxTheApp->Pending()) wxTheApp->Dispatch();
    wxMilliSleep(5);
  }
}

// Null, with a recorded failure, when the id is missing or belongs to another class of control.
template <class T>
T* Find(wxWindow* page, int id) {
  auto* w = dynamic_cast<T*>(page->FindWindow(id));
  EXPECT_NE(w, nullptr) << "control " << id;
  return w;
}

// Builds the chain the host goes through: simulator, serial resource, driver folder, device list,
// loaded driver. Each step uses the one before it, so the order in SetUp matters.
class KorvanPluginPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set only when absent, so whoever runs the tests can point them at another program folder.
    if (!std::getenv("VELRIX_PROGRAM_DIR")) ::setenv("VELRIX_PROGRAM_DIR", VELRIX_TEST_PROGRAM_DIR, 1);
    // Starts from an empty registry. The defaults checked in the test depend on no settings being
    // stored yet.
    platform::Registry::ResetForTests();
    sim_ = std::make_unique<sim::KorvanSimulator>();
    std::string error;
    ASSERT_TRUE(sim_->Start(&error)) << error;
    // The key is named after the resource and tells the serial library which device file to open.
    // It is written once the simulator has started, with the path that the simulator reports.
    auto port = platform::RegKey::Create(platform::Hive::LocalMachine,
                                         std::string(kVisaSettingsKey) + "\\" + kResource);
    port.SetString("Device Path", sim_->DevicePath());
    port.SetDWord("Timeout", 300);

    // The process id keeps test runs at the same time apart. A folder left over under the same
    // name is removed first.
    folder_ = fs::temp_directory_path() / ("korvan-page-drivers-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // The modes are set outright, 0700 for the folder and 0640 for the file below, so they depend
    // neither on the umask nor on the mode of the copied file.
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(platform::ProgramFolder() / "drivers" / "korvan.hvd", folder_ / "korvan.hvd");
    fs::permissions(folder_ / "korvan.hvd", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    SetDriverFolder(folder_);

    DeviceDriverInfoStruct assignment;
    assignment.resource = kResource;
    assignment.description = "RS-232 Port 1";
    assignment.driverFile = "korvan.hvd";
    // The assignment is written and read back, so the driver is loaded from the stored list, as in
    // the host, and not from the local structure.
    ASSERT_TRUE(WriteDevices(kList, {assignment}));
    ASSERT_TRUE(ReadDevices(kList, assigned_));
    ASSERT_EQ(assigned_.size(), 1u);
    ASSERT_TRUE(assigned_[0].LoadDriver(driver_));

    frame = new wxFrame(nullptr, wxID_ANY, "Settings", wxPoint(100, 100), wxSize(420, 260));
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    frame->Show();
  }
  void TearDown() override {
    // The window and any page left in it go first, while the fixture still holds the driver
    // handle. The folder is removed last, after the driver folder setting has been reset.
    frame->Destroy();
    Pump();
    sim_->Stop();
    SetDriverFolder({});
    fs::remove_all(folder_);
  }
  // The driver hands out a plain pointer, and the unique_ptr takes ownership of it here.
  std::unique_ptr<BaseEventDevice> Build(const char* capability, int exponent) {
    IODevInfoStruct info(assigned_[0], capability, 0, exponent);
    return std::unique_ptr<BaseEventDevice>(info.LoadDevice(kList, driver_, nullptr));
  }
  // The settings the device writes to its key, read back from the sub-key.
  platform::RegKey Stored(BaseEventDevice& device, const char* subKey) {
    // The device writes its values below the given key in a sub-key of its own, which is opened
    // for the caller. Reading them there shows what was saved without knowing the plug-in's device
    // class.
    auto key = platform::RegKey::Create(platform::Hive::CurrentUser, std::string("Software\\Test\\") + subKey);
    device.WriteINI(key);
    return OpenDevKeySubKey(key, subKey);
  }

  std::unique_ptr<sim::KorvanSimulator> sim_;
  fs::path folder_;
  std::vector<DeviceDriverInfoStruct> assigned_;
  DriverHandle driver_;
  wxFrame* frame = nullptr;
};

TEST_F(KorvanPluginPageTest, EachDeviceOfThePlugInHandsItsPageToTheHost) {
  // For each device, edit runs between loading and saving the page, and check then looks at what
  // the device wrote.
  struct Case {
    const char* capability;
    int exponent;
    const char* title;
    const char* subKey;
    std::function<void(wxWindow*)> edit;
    std::function<void(const platform::RegKey&)> check;
  } cases[] = {
      {"MCA Counts", 1, "MCA and Detector", "Korvan Spectrometer",
       [](wxWindow* page) {
         // A device with nothing stored shows its default, here a gain balance of 1.
         EXPECT_EQ(Find<wxTextCtrl>(page, korvan::IDC_KORVAN_GAIN_BALANCE)->GetValue(), "1");
         Find<wxTextCtrl>(page, korvan::IDC_KORVAN_GAIN_BALANCE)->SetValue("1.04");
         Find<wxChoice>(page, korvan::IDC_KORVAN_COOLING)->SetSelection(2);
         // This is the position in the list, and the same 12 is expected in the stored key.
         Find<wxChoice>(page, korvan::IDC_KORVAN_ZERO_PEAK)->SetSelection(12);
       },
       [](const platform::RegKey& k) {
         // The fallback values, 0 here and -1 below, differ from the expected ones, so a value
         // that was not written cannot pass.
         EXPECT_EQ(GetDevKeyDouble(k, "Gain Ballance Correction", 0), 1.04);
         EXPECT_EQ(GetDevKeyInt(k, "Detector Cooling", -1), 2);
         EXPECT_EQ(GetDevKeyInt(k, "Zero Peak Frequency", -1), 12);
       }},
      {"X-ray Source", 0, "X-ray Generator", "Korvan Generator",
       [](wxWindow* page) {
         EXPECT_EQ(Find<wxTextCtrl>(page, korvan::IDC_KORVAN_VOLTAGE_RISE)->GetValue(), "10");
         Find<wxTextCtrl>(page, korvan::IDC_KORVAN_VOLTAGE_RISE)->SetValue("2.5");
         Find<wxTextCtrl>(page, korvan::IDC_KORVAN_CURRENT_RISE)->SetValue("0.05");
       },
       [](const platform::RegKey& k) {
         EXPECT_EQ(GetDevKeyDouble(k, "V Rise Rate", 0), 2.5);
         EXPECT_EQ(GetDevKeyDouble(k, "I Rise Rate", 0), 0.05);
       }},
      {"XRF Enclosure", 0, "Enclosure", "Korvan Enclosure",
       [](wxWindow* page) {
         EXPECT_FALSE(Find<wxCheckBox>(page, korvan::IDC_KORVAN_GAS_ON)->GetValue());
         Find<wxCheckBox>(page, korvan::IDC_KORVAN_GAS_ON)->SetValue(true);
         Find<wxTextCtrl>(page, korvan::IDC_KORVAN_GAS_DELAY)->SetValue("30");
       },
       [](const platform::RegKey& k) {
         EXPECT_EQ(GetDevKeyInt(k, "Gas On", 0), 1);
         EXPECT_EQ(GetDevKeyDouble(k, "Gas Delay", -1), 30.0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capability);
    // Declared before the page and released at the end of the round, after the page is gone, since
    // the page refers to it.
    auto device = Build(c.capability, c.exponent);
    ASSERT_NE(device, nullptr);
    IODevInfoStruct info(assigned_[0], c.capability, 0, c.exponent);
    // The page is created inside the plug-in and cast in the host, which works only if both sides
    // share the type information of DevicePage.
    auto* page = dynamic_cast<DevicePage*>(device->CreateEditPage(frame, nullptr, info));
    ASSERT_NE(page, nullptr) << "the plug-in's page reaches the host as a device page";
    EXPECT_EQ(page->GetTitle(), c.title);
    EXPECT_EQ(page->GetParent(), frame);
    frame->GetSizer()->Add(page, 1, wxEXPAND);
    frame->Layout();
    ASSERT_TRUE(page->TransferDataToWindow());
    Pump();
    c.edit(page);
    ASSERT_TRUE(page->TransferDataFromWindow());
    c.check(Stored(*device, c.subKey));
    // Removed before the next round, so the next page has the frame to itself and no control with
    // the same id remains.
    page->Destroy();
    Pump();
  }
}

}  // namespace
