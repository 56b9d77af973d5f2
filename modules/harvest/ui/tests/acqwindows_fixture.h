// What the acquisition window tests share: the spectrum program's
// application with the real acquisition module (and the modules a test
// adds) loaded from the program folder, the spectrometer's plug-in in the
// driver folder and a serial port that leads to the simulated
// spectrometer, and the steps a user takes through the menu commands and
// the windows they open: assign the driver, choose the spectrometer,
// acquire, describe a run position.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/propdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "devices/clock.h"
#include "devices/handeldev.h"
#include "devices/vendorlib.h"
#include "devices/ui/builtinpages.h"
#include "devices/ui/driverdlgs.h"
#include "harvest/devblocks.h"
#include "harvest/module.h"
#include "harvest/runcontrol.h"
#include "harvest/ui/acqwindows.h"
#include "harvest/ui/automationbus.h"
#include "harvest/ui/remotecontrol.h"
#include "harvest/ui/correctiongrid.h"
#include "harvest/ui/interfacedlg.h"
#include "harvest/ui/runsettings.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "sim/korvan_simulator.h"
#ifdef HANDEL_SIM_PATH
#include "sim/handel_sim.h"
#endif
#include "velrix/context.h"
#include "velrix/modules.h"
#include "velrix/pages/descpage.h"
#include "velrix/ui/mainframe.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/ui/edsdoc.h"
#include "velrixeds/ui/edsview.h"
#include "velrixeds/ui/spectrumsheet.h"
#include "velrixeds/ui/velrixedsapp.h"
#include "visa32/visa.h"


namespace acqwintest {

namespace fs = std::filesystem;
using namespace velrixeds;


class HostApp : public CVelrixedsApp {
public:
  // The modules the program loads at its next start: the acquisition
  // module, and those a test adds before its fixture starts the program.
  static inline std::vector<std::string> moduleFiles{"harvest.dll"};

  void LoadModules() override {
    Modules().SetModuleFolder(platform::ProgramFolder().string());
    LoadModuleFiles(moduleFiles);
  }

protected:
  std::vector<std::string> CommandLineArguments() const override { return {}; }
};

class ToolkitEnvironment : public testing::Environment {
public:
  void SetUp() override {
    wxApp::SetInstance(new HostApp);
    static int argc = 1;
    static char name[] = "harvestui_tests";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "the toolkit did not start (no display?)";
    wxInitAllImageHandlers();
    // A toolkit assertion is printed, not shown in a dialog that nobody
    // closes: the MDI frame's menu bar hand-over asserts now and then when
    // an acquisition window opens from a bus call.
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg) {
      std::fprintf(stderr, "toolkit assertion %s:%d %s: %s %s\n", file.utf8_str().data(), line,
                   func.utf8_str().data(), cond.utf8_str().data(), msg.utf8_str().data());
    });
  }
  void TearDown() override { wxEntryCleanup(); }
};

inline HostApp& Host() { return static_cast<HostApp&>(GetEDSApp()); }

// Keeps the messages the windows show instead of showing them.
class RecordingContext : public EDSViewContext {
public:
  int ShowMessage(const wxString& text, const wxString& caption, long, wxWindow*) override {
    messages.push_back((caption + ": " + text).utf8_string());
    return wxOK;
  }
  // A run's end: whether its window's document was still modified then
  // (a window that then closes would ask to save it).
  void SetComplete(bool exitApp, bool closeFrame, const wxString* status, BaseEDSView* view) override {
    wxDocument* doc = view ? view->GetDocument() : nullptr;
    modifiedAtComplete.push_back(doc && doc->IsModified());
    EDSViewContext::SetComplete(exitApp, closeFrame, status, view);
  }
  std::vector<std::string> messages;
  std::vector<bool> modifiedAtComplete;
};

// Runs the event loop until done() holds or the time is up.
inline bool PumpUntil(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    wxTheApp->ProcessPendingEvents();
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
      while (loop->Pending()) loop->Dispatch();
      loop->ProcessIdle();
    } else {
      wxYield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// The first shown top-level window of type T, or null.
template <class T>
T* FindShown() {
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* t = dynamic_cast<T*>(w); t && t->IsShown()) return t;
  return nullptr;
}

// Acts on the modal window of type T once it is shown: the action runs
// from the window's own event loop.
template <class T>
void WhenShown(std::function<void(T&)> action) {
  auto* timer = new wxTimer;
  auto started = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  timer->Bind(wxEVT_TIMER, [timer, action, started](wxTimerEvent&) {
    T* window = FindShown<T>();
    if (!window) {
      if (std::chrono::steady_clock::now() - *started > std::chrono::seconds(20)) {
        ADD_FAILURE() << "the expected window did not open";
        timer->Stop();
        wxTheApp->CallAfter([timer] { delete timer; });
      }
      return;
    }
    timer->Stop();
    // The action may run a modal loop, which deletes the timer and this
    // handler with it: it runs from a copy of its own.
    const std::function<void(T&)> act = action;
    wxTheApp->CallAfter([timer] { delete timer; });
    act(*window);
  });
  timer->Start(50);
}

// Presses a dialog's button as a click does.
inline void Press(wxWindow& dialog, int id) {
  wxWindow* button = dialog.FindWindow(id);
  ASSERT_NE(button, nullptr) << "no button " << id;
  wxCommandEvent click(wxEVT_BUTTON, id);
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

inline void RefreshAll(wxWindow& window) {
  window.Refresh();
  for (wxWindow* child : window.GetChildren()) RefreshAll(*child);
}

inline void SaveScreenshot(wxWindow& window, const std::string& name) {
  window.Raise();
  // Without a window manager nothing asks the windows under a closed
  // dialog to paint again: every window paints before the picture.
  RefreshAll(window);
  window.Update();
  PumpUntil([] { return false; }, 0.5);
  const wxRect r = window.GetScreenRect();
  wxBitmap shot(r.width, r.height);
  {
    wxMemoryDC memory(shot);
    wxScreenDC screen;
    memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
  }
  fs::create_directories(VELRIX_TEST_ARTIFACTS_DIR);
  shot.SaveFile(wxString::FromUTF8((fs::path(VELRIX_TEST_ARTIFACTS_DIR) / name).string()), wxBITMAP_TYPE_PNG);
}

// The user's answer "No" to the toolkit's question whether to save a
// document's changes before its window closes: the window of another
// module's run closes itself once the run has ended, with the spectrum of
// its last read-out unsaved (it went to that module).
class DiscardChangesOnClose : public wxModalDialogHook {
protected:
  int Enter(wxDialog* dialog) override {
    auto* message = dynamic_cast<wxMessageDialog*>(dialog);
    if (message && message->GetMessage().Lower().Contains("save changes")) return wxID_NO;
    return wxID_NONE;
  }
  void Exit(wxDialog*) override {}
};

class AcquisitionWindowsTest : public testing::Test {
protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    velrix::SetAppKeyPath("Software\\Halvex\\HarvestWindowTests\\" + std::string(info->name()));
    SetDeviceAppKey("Halvex\\HarvestWindowTests\\" + std::string(info->name()));
    std::random_device rd;
    folder_ = fs::temp_directory_path() / ("velrix-acqwin-" + std::to_string(rd()));
    fs::create_directories(folder_ / "drivers");
    fs::create_directories(folder_ / "Documents");
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(folder_ / "drivers", fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(platform::ProgramFolder() / "drivers" / "korvan.hvd", folder_ / "drivers" / "korvan.hvd");
    fs::permissions(folder_ / "drivers" / "korvan.hvd", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    SetDriverFolder(folder_ / "drivers");
    ::setenv("XDG_DOCUMENTS_DIR", (folder_ / "Documents").c_str(), 1);
    // The serial port of this case (COM2 to COM9; COM1 may be the
    // machine's own) leads to the simulator, as the machine's serial
    // settings would name a real port's device.
    port_ = 2 + static_cast<int>(std::hash<std::string>{}(info->name()) % 8);
    // The serial library lists its ports as "ASRLn"; their settings live
    // under "ASRLn::INSTR".
    resource_ = "ASRL" + std::to_string(port_);
    // The instruments run on a virtual clock that jumps by every wait: the
    // generator's ramp and a run of seconds take a moment.
    SetDeviceClock(&clock_);
    ASSERT_TRUE(sim_.Start());
    auto key = platform::RegKey::Create(platform::Hive::LocalMachine, PortKey());
    key.SetString("Device Path", sim_.DevicePath());
    key.SetDWord("Timeout", 500);

    started_ = true;
    discardOnClose_.Register();
    Host().InitApplication();
    ASSERT_TRUE(Host().InitInstance());
    context_ = std::make_shared<RecordingContext>();
    SetEDSViewContext(context_);
    ASSERT_NE(Host().GetTopWindow(), nullptr);
  }

  void TearDown() override {
    RunAcqStruct& run = GetAcqControl().acquisition;
    if (run.IsRunning()) {
      run.SetAbort();
      PumpUntil([&] { return !run.IsRunning(); }, 20);
    }
    if (auto* manager = wxDocManager::GetDocumentManager()) {
      for (wxDocument* doc : manager->GetDocumentsVector()) doc->Modify(false);
      manager->CloseDocuments(true);
    }
    PumpUntil([] { return false; }, 0.2);
    DestroyPortHolder();
    if (started_) Host().ExitInstance();
    if (started_) discardOnClose_.Unregister();
    sim_.Stop();
    SetDeviceClock(nullptr);
    platform::RegKey::Root(platform::Hive::LocalMachine).DeleteTree(PortKey());
    SetDriverFolder({});
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  std::string PortKey() const { return std::string(kVisaSettingsKey) + "\\" + resource_ + "::INSTR"; }

  // A command of the Acquisition menu, as choosing it does.
  void Menu(int command) {
    wxWindow* top = Host().GetTopWindow();
    wxCommandEvent event(wxEVT_MENU, velrix::ToWxId(command));
    event.SetEventObject(top);
    top->GetEventHandler()->ProcessEvent(event);
  }

  // Assign Drivers: the simulator's port, the spectrometer's driver chosen
  // by hand in Select Driver.
  void AssignTheDriver(bool screenshot) {
    WhenShown<AssignDriversDlg>([this, screenshot](AssignDriversDlg& dlg) {
      int index = -1;
      for (size_t i = 0; i < dlg.Working().size(); ++i)
        if (dlg.Working()[i].resource == resource_) index = static_cast<int>(i);
      if (index < 0) {
        std::string listed;
        for (const auto& w : dlg.Working()) listed += w.resource + " ";
        ADD_FAILURE() << "the simulator's port " << resource_ << " is not listed: " << listed;
        dlg.EndModal(wxID_CANCEL);
        return;
      }
      dlg.Tree()->SelectItem(dlg.FindResourceItem(index));
      WhenShown<SelectDriverDlg>([](SelectDriverDlg& select) {
        ASSERT_FALSE(select.Found().empty());
        select.CheckRow(0);
        Press(select, wxID_OK);
      });
      Press(dlg, kIdAssignManual);
      EXPECT_EQ(dlg.Tree()->GetItemState(dlg.FindResourceItem(index)), kStateDriver);
      if (screenshot) SaveScreenshot(dlg, "assign_drivers.png");
      Press(dlg, wxID_OK);
    });
    Menu(kIdAssignDrivers);
  }

  // Setup Spectrometer: the spectrometer in the roles of MCA, source and
  // enclosure, without the sample changer.
  void ChooseTheSpectrometer() {
    WhenShown<wxPropertySheetDialog>([](wxPropertySheetDialog& sheet) {
      auto* page = dynamic_cast<SpectrometerPage*>(sheet.GetBookCtrl()->GetPage(0));
      ASSERT_NE(page, nullptr);
      for (int role : {SpectrometerPage::source, SpectrometerPage::enclosure, SpectrometerPage::mca}) {
        wxChoice* list = page->List(role);
        ASSERT_GE(list->GetCount(), role == SpectrometerPage::mca ? 1u : 2u) << role;
        list->SetSelection(static_cast<int>(list->GetCount()) - 1);
        page->SelectionChanged(role);
      }
      // The spectrometer offers a sample changer too; these runs leave it
      // not controlled.
      wxChoice* changer = page->List(SpectrometerPage::changer);
      EXPECT_EQ(changer->GetCount(), 2u) << "Not Controlled and the spectrometer";
      EXPECT_EQ(changer->GetSelection(), 0);
      Press(sheet, wxID_OK);
    });
    Menu(kIdSetupSpectrometer);
  }

  // Acquire Spectrum: a new template with the time given, then OK.
  void Acquire(const char* seconds) {
    WhenShown<wxPropertySheetDialog>([seconds](wxPropertySheetDialog& sheet) {
      AcqTemplatePage* page = nullptr;
      for (size_t i = 0; i < sheet.GetBookCtrl()->GetPageCount(); ++i)
        if (auto* p = dynamic_cast<AcqTemplatePage*>(sheet.GetBookCtrl()->GetPage(i))) page = p;
      ASSERT_NE(page, nullptr);
      if (page->Chosen() < 0) Press(*page, kIdTplAdd);
      page->TimeType()->SetSelection(0);  // run time
      page->TimeField()->ChangeValue(seconds);
      page->ChannelsField()->ChangeValue("4096");
      Press(sheet, wxID_OK);
    });
    Menu(kIdAcquireSpectrum);
  }

  AcqView* RunView() {
    auto* manager = wxDocManager::GetDocumentManager();
    for (wxDocument* doc : manager->GetDocumentsVector())
      for (wxView* v : doc->GetViewsVector())
        if (auto* acq = dynamic_cast<AcqView*>(v)) return acq;
    return nullptr;
  }

  bool started_ = false;
  DiscardChangesOnClose discardOnClose_;
  fs::path folder_;
  int port_ = 0;
  std::string resource_;
  ManualClock clock_;
  sim::KorvanSimulator sim_{[this] { return clock_.Seconds(); }};
  std::shared_ptr<RecordingContext> context_;
};

// The enabling the menu would show.
class RecordingCmdUI : public velrix::CmdUI {
public:
  explicit RecordingCmdUI(unsigned id) : id_(id) {}
  unsigned GetId() const override { return id_; }
  void Enable(bool on) override { enabled = on; }
  void SetCheck(int) override {}
  void SetText(const std::string&) override {}
  int enabled = -1;

private:
  unsigned id_;
};

inline int Enabled(unsigned id) {
  RecordingCmdUI ui(id);
  ModuleCommandUI(&ui, nullptr);
  return ui.enabled;
}

// The installation's default spectrum settings: a small tube at 30 kV and
// 0.5 mA, which new templates start from.
inline void StoreTubeDefaults() {
  SpectrometerStruct spectrometer;
  spectrometer.ReadINI();
  spectrometer.spectrum.source.voltage = 30.0;
  spectrometer.spectrum.source.current = 0.5;
  ASSERT_TRUE(spectrometer.WriteINI());
}


// Keeps the refusals the pages show.
class PageMessages {
public:
  PageMessages() {
    previous_ = velrix::SetPageMessageSink(
        [this](velrix::PageMessageIcon, const wxString& text, const wxString&) { texts.push_back(text.utf8_string()); });
  }
  ~PageMessages() { velrix::SetPageMessageSink(previous_); }
  std::vector<std::string> texts;

private:
  velrix::PageMessageSink previous_;
};

template <class Page>
Page* FindPage(wxPropertySheetDialog& sheet) {
  for (size_t i = 0; i < sheet.GetBookCtrl()->GetPageCount(); ++i)
    if (auto* p = dynamic_cast<Page*>(sheet.GetBookCtrl()->GetPage(i))) return p;
  return nullptr;
}

// Fills the shown Sample Configuration sheet and presses OK.
inline void FillSamplePage(const char* name, int kind, int item, const char* factor, bool absolute,
                    const std::string& screenshot = {}) {
  WhenShown<velrixeds::SpectrumSheet>([=](velrixeds::SpectrumSheet& sheet) {
    auto* page = FindPage<SampleRunSettingsDlg>(sheet);
    ASSERT_NE(page, nullptr);
    if (kind >= 0) {
      page->Kinds()->SetSelection(kind);
      page->KindChosen();
    }
    if (item >= 0) {
      page->Items()->SetSelection(item);
      page->ItemChosen();
    }
    page->NameBox()->ChangeValue(name);
    page->UpdateDriftBoxes();
    page->TimeType()->SetSelection(absolute ? 0 : 1);
    page->UpdateDriftBoxes();
    page->TimeField()->ChangeValue(factor);
    if (!screenshot.empty()) SaveScreenshot(sheet, screenshot);
    Press(sheet, wxID_OK);
  });
}

// A session bus of the test's own.
class PrivateBus {
public:
  PrivateBus() {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    char buffer[512] = {};
    size_t n = 0;
    while (n < sizeof buffer - 1) {
      const ssize_t got = ::read(out[0], buffer + n, 1);
      if (got <= 0 || buffer[n] == '\n') break;
      ++n;
    }
    buffer[n] = 0;
    ::close(out[0]);
    address = buffer;
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::string address;

private:
  pid_t pid_ = -1;
};

// A client on the bus; each call pumps the program's loop until its answer.
class BusClient {
public:
  explicit BusClient(const std::string& address) {
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (error) g_error_free(error);
    if (connection_)
      completed_ = g_dbus_connection_signal_subscribe(
          connection_, nullptr, kAutomationInterface, "RunCompleted", kAutomationObjectPath, nullptr,
          G_DBUS_SIGNAL_FLAGS_NONE,
          [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
             gpointer data) {
            const gchar* text = nullptr;
            g_variant_get(parameters, "(&s)", &text);
            static_cast<BusClient*>(data)->completions.push_back(text);
          },
          this, nullptr);
  }
  ~BusClient() {
    if (connection_) {
      g_dbus_connection_signal_unsubscribe(connection_, completed_);
      g_object_unref(connection_);
    }
  }
  // The texts of the RunCompleted signals heard, in order.
  std::vector<std::string> completions;
  bool Connected() const { return connection_ != nullptr; }

  // The reply, or null with the error's message in lastError.
  GVariant* Call(const char* method, GVariant* arguments, double seconds = 30) {
    struct Result {
      GVariant* reply = nullptr;
      std::string error;
      bool done = false;
    } result;
    g_dbus_connection_call(
        connection_, kAutomationBusName, kAutomationObjectPath, kAutomationInterface, method, arguments, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 25000, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          auto* r = static_cast<Result*>(data);
          GError* error = nullptr;
          r->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
          if (error) {
            r->error = error->message;
            g_error_free(error);
          }
          r->done = true;
        },
        &result);
    PumpUntil([&] { return result.done; }, seconds);
    lastError = result.error;
    return result.reply;
  }
  int CallInt(const char* method, GVariant* arguments = nullptr) {
    GVariant* reply = Call(method, arguments);
    if (!reply) return -1;
    gint32 value = -1;
    g_variant_get_child(reply, 0, "i", &value);
    g_variant_unref(reply);
    return value;
  }
  std::string CallString(const char* method, GVariant* arguments = nullptr) {
    GVariant* reply = Call(method, arguments);
    if (!reply) return "<error>";
    const gchar* text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    std::string out = text;
    g_variant_unref(reply);
    return out;
  }
  // One call of a burst: its method, its arguments (taken), and what it
  // answered (the first value of the reply, -1 for a bus error).
  struct Sent {
    const char* method;
    GVariant* arguments;
    int answer = -2;
  };
  // Sends the calls as a program that drives the instruments does, many
  // under way at once, and runs the program's loop as it runs, dispatching
  // what comes with no idle time but what the program's code asks for,
  // until every call has its answer.
  bool Burst(std::vector<Sent>& calls, size_t underWay, double seconds,
             const std::function<void()>& eachTurn = nullptr) {
    size_t next = 0, answered = 0;
    struct Reply {
      Sent* call;
      size_t* answered;
    };
    const auto send = [&] {
      Sent& c = calls[next++];
      g_dbus_connection_call(
          connection_, kAutomationBusName, kAutomationObjectPath, kAutomationInterface, c.method, c.arguments,
          nullptr, G_DBUS_CALL_FLAGS_NONE, 25000, nullptr,
          [](GObject* source, GAsyncResult* res, gpointer data) {
            std::unique_ptr<Reply> r(static_cast<Reply*>(data));
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, nullptr);
            r->call->answer = -1;
            if (reply) {
              GVariant* first = g_variant_get_child_value(reply, 0);
              r->call->answer = g_variant_is_of_type(first, G_VARIANT_TYPE_INT32) ? g_variant_get_int32(first) : 0;
              g_variant_unref(first);
              g_variant_unref(reply);
            }
            ++*r->answered;
          },
          new Reply{&c, &answered});
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (answered < calls.size() && std::chrono::steady_clock::now() < end) {
      while (next < calls.size() && next - answered < underWay) send();
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (eachTurn) eachTurn();
    }
    return answered == calls.size();
  }
  std::string lastError;

private:
  GDBusConnection* connection_ = nullptr;
  guint completed_ = 0;
};


}  // namespace acqwintest
