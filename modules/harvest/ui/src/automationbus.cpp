// The automation service's bus side: the introspection data, the caller
// check, the translation of each method call to AutomationService, the late
// answers of the instrument reads, and the program back end the service
// drives.
#include "harvest/ui/automationbus.h"

#include <gio/gio.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/docview.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "harvest/acqkeys.h"
#include "harvest/automation.h"
#include "harvest/module.h"
#include "harvest/runcontrol.h"
#include "harvest/runrequest.h"
#include "harvest/ui/acqwindows.h"
#include "harvest/ui/interfacedlg.h"
#include "kolmmfc/modutil.h"
#include "kolmmfc/reghelpers.h"
#include "kolmmfc/ui/docframework.h"
#include "velrix/modules.h"
#include "velrixeds/ui/edsview.h"
#include "velrixeds/ui/velrixedsapp.h"

namespace fs = std::filesystem;

namespace {

// The types here bind the rest of this code: GDBus checks a call's arguments against them before
// MethodCall sees it, and the format strings there and in ReplyRead must match them. For
// RunTemplate the arguments read as s s d i s i i i. OverlongText takes the argument names for its
// messages from here too, so renaming one changes what a client reads.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.velrix.EDS.Acquisition1">
    <method name="SetSourceOn">
      <arg name="energy" type="d" direction="in"/><arg name="current" type="d" direction="in"/>
      <arg name="result" type="i" direction="out"/></method>
    <method name="SetSourceOff"><arg name="result" type="i" direction="out"/></method>
    <method name="SetGas"><arg name="on" type="i" direction="in"/><arg name="result" type="i" direction="out"/></method>
    <method name="Open"><arg name="path" type="s" direction="in"/><arg name="result" type="i" direction="out"/></method>
    <method name="GetRunning"><arg name="result" type="i" direction="out"/></method>
    <method name="SetAbort"><arg name="result" type="i" direction="out"/></method>
    <method name="GetErrorStr"><arg name="status" type="s" direction="out"/></method>
    <method name="RunTemplate">
      <arg name="kind" type="s" direction="in"/><arg name="item" type="s" direction="in"/>
      <arg name="timeFactor" type="d" direction="in"/><arg name="absolute" type="i" direction="in"/>
      <arg name="sampleName" type="s" direction="in"/><arg name="deleteResult" type="i" direction="in"/>
      <arg name="sourceOff" type="i" direction="in"/><arg name="keepGasOn" type="i" direction="in"/>
      <arg name="result" type="i" direction="out"/></method>
    <method name="RunStandard">
      <arg name="kind" type="s" direction="in"/><arg name="item" type="s" direction="in"/>
      <arg name="standard" type="s" direction="in"/><arg name="sourceOff" type="i" direction="in"/>
      <arg name="keepGasOn" type="i" direction="in"/><arg name="drift" type="i" direction="in"/>
      <arg name="result" type="i" direction="out"/></method>
    <method name="GetGas"><arg name="result" type="i" direction="out"/><arg name="gasOn" type="i" direction="out"/></method>
    <method name="GetSource">
      <arg name="result" type="i" direction="out"/><arg name="voltage" type="d" direction="out"/>
      <arg name="current" type="d" direction="out"/><arg name="generatorOn" type="i" direction="out"/>
      <arg name="shutterOpen" type="i" direction="out"/></method>
    <method name="GetSpectrum">
      <arg name="maxCount" type="i" direction="in"/>
      <arg name="countTime" type="d" direction="out"/><arg name="liveTime" type="d" direction="out"/>
      <arg name="energy" type="d" direction="out"/><arg name="gain" type="d" direction="out"/>
      <arg name="offset" type="d" direction="out"/><arg name="counts" type="au" direction="out"/>
      <arg name="channels" type="i" direction="out"/></method>
    <method name="GetNumTemplates"><arg name="kind" type="s" direction="in"/><arg name="count" type="i" direction="out"/></method>
    <method name="GetTemplateName">
      <arg name="kind" type="s" direction="in"/><arg name="index" type="i" direction="in"/>
      <arg name="name" type="s" direction="out"/></method>
    <method name="RunEnergyCal">
      <arg name="templ" type="s" direction="in"/><arg name="timeFactor" type="d" direction="in"/>
      <arg name="absolute" type="i" direction="in"/><arg name="sampleName" type="s" direction="in"/>
      <arg name="sourceOff" type="i" direction="in"/><arg name="keepGasOn" type="i" direction="in"/>
      <arg name="energy1" type="d" direction="in"/><arg name="energy2" type="d" direction="in"/>
      <arg name="result" type="i" direction="out"/></method>
    <method name="CloseWindows"><arg name="result" type="i" direction="out"/></method>
    <signal name="RunCompleted"><arg name="status" type="s"/></signal>
  </interface>
</node>)";

// Name of the setting under the acquisition key. When it is absent, remote control counts as not
// allowed.
constexpr const char* kAllowValue = "Allow Remote Control";

// The program as the service drives it.
class ProgramBackend : public AutomationBackend {
public:
  // Busy means any of four things: an acquisition thread, an open interface dialog, a document
  // with a locked view, or a module at work. The lock also covers a run whose thread has ended but
  // whose closing work in the panel is still going on.
  bool IsBusy() override {
    if (IsAcqRunning() || GetInterfaceDialog()) return true;
    if (auto* manager = wxDocManager::GetDocumentManager())
      for (wxDocument* doc : manager->GetDocumentsVector())
        if (auto* my = dynamic_cast<MyDoc*>(doc); my && my->HasLocked()) return true;
    return velrixeds::GetEDSApp().Modules().AnyModuleRunning();
  }
  bool SourceOn(double energy, double current, std::string& error) override {
    std::string title;
    // The global function does the work; without the leading colons the name would find this
    // method instead. No parent window is passed, and the title is dropped because the error goes
    // back to the client as text.
    return ::SourceOn(nullptr, energy, current, error, title);
  }
  bool SourceOff(std::string& error) override {
    std::string title;
    return ::SourceOff(nullptr, error, title);
  }
  bool SetGas(bool on, std::string& error) override {
    std::string title;
    return SetGasFlow(nullptr, on, error, title);
  }
  bool RunTemplate(const RunTemplateRequest& request, std::string& error) override {
    SpectrometerStruct spectrometer;
    // The settings are read afresh for each request, so a change made between two calls takes
    // effect without a restart of the service.
    spectrometer.ReadINI();
    std::string title;
    // Adapts StartAcqRun to the shared run code: that code needs only success or failure, so a
    // null view becomes false.
    const StartRunFn start = [](SpectrometerStruct& s, std::vector<SamplePosStruct>& positions, bool standards,
                                bool sourceOff, bool keepGas, std::string& why, bool automated,
                                const std::string& text) {
      return StartAcqRun(s, positions, standards, sourceOff, keepGas, why, automated, text) != nullptr;
    };
    return ::RunTemplate(request, velrixeds::GetEDSApp().Modules(), spectrometer,
                         GetAcqControl().acquisition.IsRunning(), start, error, title);
  }
  // Starts a read that goes on after this returns. PollRead then tells whether it is still at
  // work, and SourceState or EnclosureState gives the values.
  bool ReadInstrumentState(int which, std::string& error) override {
    std::string title;
    return StartStateRead(which, error, title);
  }
  bool PollRead() override { return PollStateRead(); }
  bool IsAcqRunning() override { return GetAcqControl().acquisition.IsRunning(); }
  SourceStateStruct SourceState() override { return GetAcqControl().acquisition.sourceState; }
  EnclosureStateStruct EnclosureState() override { return GetAcqControl().acquisition.enclosureState; }
  // Returns a copy of the run's latest data, counts included, so that the answer can be built
  // without holding on to the run. The channels field is not filled here.
  AutomationSpectrum Spectrum() override {
    const RunAcqStruct& run = GetAcqControl().acquisition;
    AutomationSpectrum s;
    s.countTime = run.mcaCountTime;
    s.liveTime = run.mcaLiveTime;
    s.energy = run.mcaEnergy;
    s.gain = run.mcaGain;
    s.offset = run.mcaOffset;
    s.counts = run.counts;
    return s;
  }
  bool Open(const std::string& path, std::string& error) override {
    // Only the user's own files, and not while the instruments work.
    if (IsBusy()) {
      error = LoadHarvestString(kIdsInterfaceRunning);
      return false;
    }
    if (std::string why = CheckClientText(fs::path(path).filename().string(), "file name"); !why.empty()) {
      error = why;
      return false;
    }
    // The real file (symbolic links resolved) must lie in the home folder.
    const char* home = std::getenv("HOME");
    std::error_code ec;
    // A relative path gives an empty result and is refused, since it would depend on the program's
    // working folder. A path that does not exist ends the same way, because canonical then returns
    // an empty path and sets ec.
    const fs::path file = fs::path(path).is_absolute() ? fs::canonical(path, ec) : fs::path();
    const fs::path root = home ? fs::canonical(home, ec) : fs::path();
    // Compares folder by folder, not letter by letter: with /home/ab as the root, /home/abc/x is
    // outside because abc differs from ab, although the text begins alike. An empty file or root
    // counts as outside.
    const auto inside = [&]() {
      if (file.empty() || root.empty()) return false;
      auto a = file.begin();
      for (auto b = root.begin(); b != root.end() && !b->empty(); ++a, ++b)
        if (a == file.end() || *a != *b) return false;
      return true;
    };
    // The home folder itself passes the comparison above; the test for a regular file turns it
    // away, along with other folders and devices.
    if (!inside() || !fs::is_regular_file(file, ec)) {
      error = "The file \"" + path + "\" is not a file in your home folder.";
      return false;
    }
    // A file of no document type is answered to the client alone: the
    // document manager would say so in a box on the user's screen.
    auto* manager = wxDocManager::GetDocumentManager();
    // From here on the resolved name is used, so the file that gets opened is the one that was
    // checked.
    const wxString name = wxString::FromUTF8(file.string());
    if (manager && manager->FindTemplateForPath(name) == nullptr) {
      error = "The file \"" + path + "\" is of no type Velrix EDS opens.";
      return false;
    }
    // A document that does not read says why to the client, not in a box
    // on the user's screen.
    ClientRequest request;
    if (!manager || !manager->CreateDocument(name, wxDOC_SILENT)) {
      error = request.Messages().empty() ? "The file \"" + path + "\" could not be opened." : request.Messages();
      return false;
    }
    return true;
  }
  // Goes through every place where work can be under way: the analyses of open views, the modules
  // with an abort hook, the interface dialog and a state read. None of them has to be active.
  void AbortAll() override {
    if (auto* manager = wxDocManager::GetDocumentManager())
      for (wxDocument* doc : manager->GetDocumentsVector())
        for (wxView* view : doc->GetViewsVector())
          if (auto* eds = dynamic_cast<velrixeds::BaseEDSView*>(view)) eds->OnStopanalysis();
    for (const velrix::ModuleStruct& module : velrixeds::GetEDSApp().Modules().Records())
      if (module.hooks.AbortModule) module.hooks.AbortModule();
    if (InterfaceDlg* dialog = GetInterfaceDialog()) dialog->Abort();
    AbortStateRead();
  }
  // Closes every document without unsaved changes and returns the names of those it kept. No
  // question is put to the user.
  std::vector<std::string> CloseWindows() override {
    std::vector<std::string> kept;
    auto* manager = wxDocManager::GetDocumentManager();
    if (!manager) return kept;
    // The toolkit returns the documents in a vector of its own, so closing one inside the loop
    // does not disturb the iteration.
    for (wxDocument* doc : manager->GetDocumentsVector()) {
      if (doc->IsModified()) {
        kept.push_back(doc->GetUserReadableName().utf8_string());
        continue;
      }
      doc->Close();
      // Deleting the last view deletes the document as well, so doc must not be used after this.
      doc->DeleteAllViews();
    }
    return kept;
  }
  const velrix::ModuleList& Modules() override { return velrixeds::GetEDSApp().Modules(); }
};

// A method call whose answer has to wait. The invocation must be answered exactly once, by
// PollPending when the read has ended or by StopAutomationService when the program closes first;
// otherwise the client waits until its own timeout.
struct PendingAnswer {
  GDBusMethodInvocation* invocation;
  PendingRead read;
};

// All state of a running service. The GLib pointers are raw and have no destructor here, so
// StartAutomationService on failure and StopAutomationService at the end must release them by hand
// before the struct goes. An id of 0 means that nothing is registered.
struct Bus {
  GDBusConnection* connection = nullptr;
  GDBusNodeInfo* node = nullptr;
  guint object = 0;
  guint vanished = 0;
  guint poll = 0;
  // Declared before the service because the service is built on a reference to it, and members are
  // destroyed in reverse order.
  ProgramBackend backend;
  AutomationService service{backend};
  std::vector<PendingAnswer> pending;
  // The unix user of each caller, asked of the bus once: a caller's unique
  // name belongs to its one connection until it leaves the bus.
  std::map<std::string, unsigned> callers;
};

// Null while the service is stopped. It is set only after every step of the start has succeeded.
std::unique_ptr<Bus> bus;
// Whether the last start found the service's name held by another instance.
bool heldElsewhere = false;
// Starts as the user this process runs as; MethodCall refuses everybody else.
unsigned allowedUser = static_cast<unsigned>(::getuid());

// The unix user of a caller, asked of the bus; false when unknown.
bool CallerUser(GDBusConnection* connection, const char* sender, unsigned& uid) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetConnectionUnixUser",
                                                g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!reply) {
    g_clear_error(&error);
    return false;
  }
  guint32 value = 0;
  g_variant_get(reply, "(u)", &value);
  g_variant_unref(reply);
  uid = value;
  return true;
}

// Returning a value uses up both the invocation and the new variant, so neither may be touched
// afterwards.
void ReplyInt(GDBusMethodInvocation* invocation, int value) {
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(i)", value));
}

// Answers GetSource for which 1 and GetGas for 0. A failed read must still have the declared
// shape, so it is answered with zeros throughout; no values left from an earlier read are passed
// off as current.
void ReplyRead(GDBusMethodInvocation* invocation, const PendingRead& read, bool ok) {
  AutomationService& service = bus->service;
  if (read.which == 1) {
    const SourceStateStruct s = service.SourceState();
    g_dbus_method_invocation_return_value(
        invocation, ok ? g_variant_new("(iddii)", 1, s.voltage, s.current, s.generatorOn ? 1 : 0,
                                       s.shutterOpen ? 1 : 0)
                       : g_variant_new("(iddii)", 0, 0.0, 0.0, 0, 0));
  } else {
    const EnclosureStateStruct e = service.EnclosureState();
    // The && binds tighter than the ?:, so the gas state counts only when the read succeeded.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ii)", ok ? 1 : 0, ok && e.gasOn ? 1 : 0));
  }
}

// The late answers: a read answers once its run's thread has ended.
gboolean PollPending(gpointer) {
  if (!bus) return G_SOURCE_REMOVE;
  if (!bus->pending.empty() && bus->service.ReadEnded()) {
    // The answers are moved out before any is sent, so the waiting list is already empty while
    // FinishRead and the replies run.
    std::vector<PendingAnswer> done;
    done.swap(bus->pending);
    for (PendingAnswer& p : done) ReplyRead(p.invocation, p.read, bus->service.FinishRead(p.read));
  }
  if (bus->pending.empty()) {
    // Returning G_SOURCE_REMOVE destroys the timeout, so its id is forgotten first. The next read
    // then starts a new one, and StopAutomationService does not remove a source that is gone.
    bus->poll = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// The longest path a client may name (PATH_MAX); its other texts are
// names, at most kMaxClientTextLength long.
constexpr gsize kMaxClientPathLength = 4096;

// Empty when every text argument of the call is of a length the method
// takes, else the reason: measured in the message, before anything copies
// or converts a text (a client's text may be of any size).
std::string OverlongText(const gchar* method, GVariant* parameters) {
  const GDBusMethodInfo* info = g_dbus_interface_info_lookup_method(bus->node->interfaces[0], method);
  // Only Open takes a path; every other text is held to the shorter limit for names.
  const gsize limit = std::string_view(method) == "Open" ? kMaxClientPathLength : kMaxClientTextLength;
  const gsize count = g_variant_n_children(parameters);
  for (gsize i = 0; i < count; ++i) {
    // The size of the text as it lies in the message, its closing zero
    // byte less: known without reading (or checking) the text.
    GVariant* child = g_variant_get_child_value(parameters, i);
    // A string is stored with one closing zero byte, so "abc" has size 4 and length 3. The count
    // is in bytes: a letter outside ASCII counts more than once.
    const gsize length = g_variant_is_of_type(child, G_VARIANT_TYPE_STRING) ? g_variant_get_size(child) - 1 : 0;
    g_variant_unref(child);
    if (length <= limit) continue;
    // The argument as the user names it: "sampleName" is the sample name.
    std::string what = info && info->in_args && info->in_args[i] ? info->in_args[i]->name : "text";
    if (what == "templ") what = "template";
    // Splits the name at its capitals: in "sampleName" the N at index 6 becomes a blank and an n,
    // giving "sample name". The inserted letter is lower case, so the loop does not split it
    // again.
    for (size_t at = 0; at < what.size(); ++at)
      if (std::isupper(static_cast<unsigned char>(what[at])))
        what.replace(at, 1, std::string(1, ' ') + static_cast<char>(std::tolower(static_cast<unsigned char>(what[at]))));
    return "The " + what + " is " + std::to_string(length) + " characters long; at most " + std::to_string(limit) +
           " are taken.";
  }
  return {};
}

// Takes every call in the same order: who is calling, whether the texts fit, then the dispatch by
// name. Each path must answer the invocation exactly once; only a read that is still under way
// leaves it open, in bus->pending. It runs on the main loop, so calls are handled one after the
// other and may use windows.
void MethodCall(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  unsigned uid = 0;
  bool known = false;
  if (sender) {
    // Only a successful lookup is remembered. A caller whose user could not be found is asked
    // about again at its next call.
    if (auto it = bus->callers.find(sender); it != bus->callers.end()) {
      uid = it->second;
      known = true;
    } else if (CallerUser(connection, sender, uid)) {
      bus->callers.emplace(sender, uid);
      known = true;
    }
  }
  // Comes before any argument is looked at. A call without a sender, or one whose user the bus
  // does not tell, is refused like a call from another user.
  if (!known || uid != allowedUser) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                               "Only the session's own user may drive the instruments.");
    return;
  }
  AutomationService& s = bus->service;
  // Copied into strings that are declared before told, because its destructor still refers to
  // client after the branches below have returned.
  const std::string client = sender;
  const std::string name = method;
  // Nothing a client's call does waits on a person: what it would show the
  // user becomes the client's status text.
  ClientRequest request;
  struct Told {
    AutomationService& service;
    const std::string& client;
    const ClientRequest& request;
    // Runs on every way out, after the reply has been handed over. A reason the service itself has
    // set takes precedence; the collected messages are used only when there is none.
    ~Told() {
      if (!request.Messages().empty() && service.GetErrorStr(client).empty())
        service.SetStatus(client, request.Messages());
      // The windows a call destroyed (a document's that did not open) go
      // at the next idle time, which a bus call alone does not bring.
      wxWakeUpIdle();
    }
  } told{s, client, request};
  if (const std::string why = OverlongText(method, parameters); !why.empty()) {
    s.SetStatus(client, why);
    // The reply must have the method's declared type. Of the methods that take a text only this
    // one answers with a string; the others answer with an int.
    if (name == "GetTemplateName")
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", ""));
    else
      ReplyInt(invocation, 0);
    return;
  }
  if (name == "SetSourceOn") {
    double e = 0, c = 0;
    g_variant_get(parameters, "(dd)", &e, &c);
    ReplyInt(invocation, s.SetSourceOn(client, e, c));
  } else if (name == "SetSourceOff") {
    ReplyInt(invocation, s.SetSourceOff(client));
  } else if (name == "SetGas") {
    gint32 on = 0;
    g_variant_get(parameters, "(i)", &on);
    ReplyInt(invocation, s.SetGas(client, on != 0));
  } else if (name == "Open") {
    const gchar* path = nullptr;
    // The & borrows the text from parameters instead of copying it. The pointer is valid only as
    // long as parameters is, which covers the call to the service; the other branches do the same.
    g_variant_get(parameters, "(&s)", &path);
    ReplyInt(invocation, s.Open(client, path));
  } else if (name == "GetRunning") {
    ReplyInt(invocation, s.GetRunning());
  } else if (name == "SetAbort") {
    ReplyInt(invocation, s.SetAbort());
  } else if (name == "GetErrorStr") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", s.GetErrorStr(client).c_str()));
  } else if (name == "RunTemplate") {
    const gchar *kind, *item, *sample;
    double factor;
    gint32 absolute, del, off, keep;
    // The targets must follow the order and types of the declared arguments, since the compiler
    // cannot check a variadic call: s, s, d, i, s and three more i. The flags come as ints, and
    // any value other than zero means true.
    g_variant_get(parameters, "(&s&sdi&siii)", &kind, &item, &factor, &absolute, &sample, &del, &off, &keep);
    ReplyInt(invocation, s.RunTemplate(client, kind, item, factor, absolute != 0, sample, del != 0, off != 0,
                                       keep != 0));
  } else if (name == "RunStandard") {
    const gchar *kind, *item, *standard;
    gint32 off, keep, drift;
    g_variant_get(parameters, "(&s&s&siii)", &kind, &item, &standard, &off, &keep, &drift);
    ReplyInt(invocation, s.RunStandard(client, kind, item, standard, off != 0, keep != 0, drift != 0));
  } else if (name == "RunEnergyCal") {
    const gchar *templ, *sample;
    double factor, e1, e2;
    gint32 absolute, off, keep;
    g_variant_get(parameters, "(&sdi&siidd)", &templ, &factor, &absolute, &sample, &off, &keep, &e1, &e2);
    ReplyInt(invocation,
             s.RunEnergyCal(client, templ, factor, absolute != 0, sample, off != 0, keep != 0, e1, e2));
  } else if (name == "GetGas" || name == "GetSource") {
    const PendingRead read{client, name == "GetSource" ? 1 : 0};
    // A second read while one is answered late would wait on the same run.
    if (!bus->pending.empty()) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.velrix.EDS.Acquisition1.Error.Busy",
                                                 "An instrument read is already under way.");
      return;
    }
    bool pending = false;
    // A read that did not stay pending is decided already, whether it failed or had its result at
    // once, and is answered here.
    const bool ok = s.BeginRead(client, read.which, pending);
    if (!pending) {
      ReplyRead(invocation, read, ok);
      return;
    }
    // From now on the list holds the invocation; PollPending answers it after this function has
    // returned.
    bus->pending.push_back({invocation, read});
    // The read's thread waits on each poll: a short period answers soon.
    if (!bus->poll) bus->poll = g_timeout_add(10, PollPending, nullptr);
  } else if (name == "GetSpectrum") {
    gint32 max = 0;
    g_variant_get(parameters, "(i)", &max);
    const AutomationSpectrum spectrum = s.GetSpectrum(max);
    GVariantBuilder counts;
    // The builder is given its type first so that even a spectrum without counts yields an array
    // of the declared type. g_variant_new below consumes the builder, so it needs no clearing.
    g_variant_builder_init(&counts, G_VARIANT_TYPE("au"));
    for (uint32_t c : spectrum.counts) g_variant_builder_add(&counts, "u", c);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(dddddaui)", spectrum.countTime, spectrum.liveTime, spectrum.energy,
                                  spectrum.gain, spectrum.offset, &counts, spectrum.channels));
  } else if (name == "GetNumTemplates") {
    const gchar* kind = nullptr;
    g_variant_get(parameters, "(&s)", &kind);
    ReplyInt(invocation, s.GetNumTemplates(kind));
  } else if (name == "GetTemplateName") {
    const gchar* kind = nullptr;
    gint32 index = 0;
    g_variant_get(parameters, "(&si)", &kind, &index);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", s.GetTemplateName(kind, index).c_str()));
  } else if (name == "CloseWindows") {
    ReplyInt(invocation, s.CloseWindows(client));
  } else {
    // GDBus itself turns away names missing from the introspection, so this answers only a method
    // that is declared there but has no branch here.
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

// The bus reports every change of a name's owner; an empty new owner means the name is gone. For a
// client's unique name that ends its connection, so its status and cached user are dropped and the
// map does not grow with each client. Names that were never cached are erased without effect.
void NameOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                      gpointer) {
  const gchar *name, *oldOwner, *newOwner;
  g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
  if (bus && newOwner && !*newOwner) {
    bus->service.Forget(name);
    bus->callers.erase(name);
  }
}

// Only method calls are served; the interface declares no properties, so their two handlers stay
// null. GDBus keeps using the table after registration, which is why it is static.
const GDBusInterfaceVTable kVTable = {MethodCall, nullptr, nullptr, {}};

}  // namespace

bool IsRemoteControlAllowed() {
  platform::RegKey key = OpenAcqKey();
  return key.IsOpen() && GetKeyInt(key, kAllowValue, 0) != 0;
}

// Only stores the setting. ApplyRemoteControl is the call that also starts or stops the service.
void SetRemoteControlAllowed(bool allowed) {
  platform::RegKey key = GetAcqKey();
  WriteKeyInt(key, kAllowValue, allowed ? 1 : 0);
}

// Takes effect with the next call, also for clients already cached: the cache holds who they are,
// not whether they are admitted.
void SetAutomationAllowedUser(unsigned uid) { allowedUser = uid; }

// Builds the service step by step in a local Bus: connection, object, name, then the watch for
// departing clients. The object is exported before the name is taken, so a client that sees the
// name also finds the object. A failed step releases what the earlier ones made and leaves the
// global pointer null. A start while the service runs is a success without effect.
bool StartAutomationService(std::string* error) {
  if (bus) return true;
  auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (!IsRemoteControlAllowed()) return fail("Remote control of the instruments is not allowed.");
  GError* gerror = nullptr;
  auto next = std::make_unique<Bus>();
  // A connection of the service's own, to the bus the environment names
  // now, rather than the process's shared one.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &gerror);
  if (address) {
    next->connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &gerror);
    g_free(address);
  }
  if (!next->connection) {
    // The message is copied before g_clear_error frees it.
    std::string why = gerror ? gerror->message : "no session bus";
    g_clear_error(&gerror);
    return fail("The session bus cannot be reached: " + why);
  }
  next->node = g_dbus_node_info_new_for_xml(kIntrospection, &gerror);
  next->object = g_dbus_connection_register_object(next->connection, kAutomationObjectPath,
                                                   next->node->interfaces[0], &kVTable, nullptr, nullptr, &gerror);
  if (!next->object) {
    std::string why = gerror ? gerror->message : "";
    g_clear_error(&gerror);
    g_dbus_node_info_unref(next->node);
    g_object_unref(next->connection);
    return fail("The automation object cannot be exported: " + why);
  }
  // The name is asked for at once and not queued for: a second instance
  // of the program learns that another one holds the service (and says
  // so) instead of waiting unheard for a name it never gets.
  constexpr guint32 kDoNotQueue = 4, kPrimaryOwner = 1, kExists = 3;
  GVariant* reply = g_dbus_connection_call_sync(
      next->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", kAutomationBusName, kDoNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
      nullptr, &gerror);
  // Stays 0 when the call itself fails, which is none of the bus's answers. That case then takes
  // the same exit as a refusal, with the text of gerror as the reason.
  guint32 answer = 0;
  if (reply) {
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
  }
  if (answer != kPrimaryOwner) {
    std::string why = gerror ? gerror->message : "";
    g_clear_error(&gerror);
    // Undone in the reverse order of the setup; the connection goes last because the object is
    // registered on it.
    g_dbus_connection_unregister_object(next->connection, next->object);
    g_dbus_node_info_unref(next->node);
    g_object_unref(next->connection);
    heldElsewhere = answer == kExists;
    if (heldElsewhere)
      return fail("Another instance of Velrix EDS holds the automation service: other programs control the "
                  "instruments through that one. This instance runs without it.");
    return fail("The automation service's name cannot be taken: " + why);
  }
  heldElsewhere = false;
  // No name filter is given, so the changes of all names arrive and NameOwnerChanged picks out the
  // departures.
  next->vanished = g_dbus_connection_signal_subscribe(
      next->connection, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
      nullptr, G_DBUS_SIGNAL_FLAGS_NONE, NameOwnerChanged, nullptr, nullptr);
  // Calls that arrive meanwhile wait for the main loop, so MethodCall does not run before this
  // pointer is set.
  bus = std::move(next);
  return true;
}

// Takes the service down in an order that matters: the running read ends first, waiting clients
// get an error, the callbacks are removed, the name is given back, and only then is the connection
// closed. The pointer is reset last because every step before it still uses the struct.
void StopAutomationService() {
  if (!bus) return;
  // A client's read ends with the service.
  AbortStateRead();
  while (PollStateRead()) wxMilliSleep(5);
  // Each waiting client gets an error now; dropping the invocation instead would leave it waiting
  // for its timeout.
  for (PendingAnswer& p : bus->pending)
    g_dbus_method_invocation_return_dbus_error(p.invocation, "org.freedesktop.DBus.Error.NoReply",
                                               "The program is closing.");
  bus->pending.clear();
  if (bus->poll) g_source_remove(bus->poll);
  g_dbus_connection_signal_unsubscribe(bus->connection, bus->vanished);
  // Giving the name back is a courtesy with a limit of two seconds: a failure is ignored, since
  // closing the connection releases the name as well.
  if (GVariant* released = g_dbus_connection_call_sync(
          bus->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
          g_variant_new("(s)", kAutomationBusName), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr))
    g_variant_unref(released);
  g_dbus_connection_unregister_object(bus->connection, bus->object);
  // Sends out what is still queued, among it the error answers above, before the connection
  // closes.
  g_dbus_connection_flush_sync(bus->connection, nullptr, nullptr);
  g_dbus_connection_close_sync(bus->connection, nullptr, nullptr);
  g_dbus_node_info_unref(bus->node);
  g_object_unref(bus->connection);
  bus.reset();
}

bool IsAutomationServiceRunning() { return bus != nullptr; }

// The setting is stored first because StartAutomationService reads it and refuses when it is off.
// It stays on even when the start fails, so a later start can succeed without asking again.
// Switching off always reports success.
bool ApplyRemoteControl(bool allowed, std::string* error) {
  SetRemoteControlAllowed(allowed);
  if (allowed) return StartAutomationService(error);
  StopAutomationService();
  return true;
}

// Tells the result of the last start that got as far as asking for the name; a start that failed
// earlier leaves it as it was.
bool IsAutomationServiceHeldElsewhere() { return heldElsewhere; }

// The pointer is good only until StopAutomationService, so callers should fetch it anew and not
// keep it.
AutomationService* GetAutomationService() { return bus ? &bus->service : nullptr; }

// Does nothing while the service is stopped. The service takes the text first, then the signal
// goes out to every listener on the bus, since it names no receiver. A null text becomes an empty
// one, because a D-Bus string cannot be null.
void AutomationCompleted(const char* text) {
  if (!bus) return;
  bus->service.Completed(text ? text : "");
  g_dbus_connection_emit_signal(bus->connection, nullptr, kAutomationObjectPath, kAutomationInterface,
                                "RunCompleted", g_variant_new("(s)", text ? text : ""), nullptr);
}
