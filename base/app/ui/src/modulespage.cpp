/*
 * Fills a read-only list with the name and version of each module record. The page constructor
 * walks the records and calls ModuleVersion, which turns a record into a target name and looks up
 * its version resource. For a loadable module the path runs from an address in the record to the
 * library file holding it, while the program's own record starts from the running executable. A
 * failed step ends in placeholder text, so a record still gets its row.
 */
#include <wx/listctrl.h>
#include <wx/sizer.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

#include "kolmmfc/reghelpers.h"
#include "kolmmfc/ui/docframework.h"
#include "velrix/pages/optionpages.h"
#include "velrix/pages/userpagesresources.h"

namespace velrix::pages {

namespace {

// The target name of a library file: "libharvest.so" -> "harvest".
std::string TargetOf(const std::filesystem::path& file) {
  // Cuts at the first ".so", so a versioned "libharvest.so.2" also gives "harvest". A program file
  // with neither prefix nor suffix keeps its whole name.
  std::string stem = file.filename().string();
  if (const auto dot = stem.find(".so"); dot != std::string::npos) stem.resize(dot);
  if (stem.rfind("lib", 0) == 0) stem.erase(0, 3);
  return stem;
}

// Any address inside the record's library: a hook, its resources or its
// command list.
const void* AddressInModule(const ModuleStruct& record) {
  // One non-null pointer is enough, since dladdr accepts an address anywhere in a loaded library.
  // The result is null when the record has none of these set.
  const ModuleHooks& h = record.hooks;
  const void* hooks[] = {reinterpret_cast<const void*>(h.ModuleCommand),
                         reinterpret_cast<const void*>(h.ModuleCommandUI),
                         reinterpret_cast<const void*>(h.RegisterDocTemplates),
                         reinterpret_cast<const void*>(h.CanCloseModule),
                         reinterpret_cast<const void*>(h.IsModuleRunning),
                         reinterpret_cast<const void*>(h.BackupModule),
                         record.resources,
                         record.commandIds,
                         record.menus};
  for (const void* p : hooks)
    if (p) return p;
  return nullptr;
}

ModuleVersionText FromRecord(const ProjectRCVersion& version) {
  // Name and version fall back separately: a resource with a name but no version still shows its
  // name.
  ModuleVersionText text;
  if (!version.GetProductName(text.name)) text.name = PageString(kIdsNotFound).utf8_string();
  if (!version.GetProductVersion(text.version)) text.version = PageString(kIdsNotFound).utf8_string();
  return text;
}

}  // namespace

ModuleVersionText ModuleVersion(const ModuleStruct& record) {
  if (!record.IsMod()) {
    // The program file's own record.
    std::error_code ec;
    // The link's target is the path of the running program. If it cannot be read, a null resource
    // takes the place of the look-up.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return FromRecord(ec ? ProjectRCVersion(nullptr) : ProjectRCVersion::ForModule(TargetOf(exe)));
  }
  Dl_info info{};
  const void* address = AddressInModule(record);
  if (!address || !dladdr(address, &info) || !info.dli_fname) return FromRecord(ProjectRCVersion(nullptr));
  // The library is loaded already: this only takes a reference for the look-up.
  void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return FromRecord(ProjectRCVersion(nullptr));
  // The texts are copied out while the handle is still held. dlclose then gives back only the
  // reference taken here, so the module stays loaded.
  ModuleVersionText text = FromRecord(ProjectRCVersion::ForModule(TargetOf(info.dli_fname), handle));
  dlclose(handle);
  return text;
}

ModulesPage::ModulesPage(wxWindow* parent, const ModuleList* modules)
    : wxPanel(parent, IDD_MODULESPAGE), modules_(modules) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  list_ = new wxListCtrl(this, IDC_MODULES_LIST, wxDefaultPosition, wxSize(360, 180), wxLC_REPORT | wxLC_SINGLE_SEL);
  top->Add(list_, 1, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);

  // The client width can still be zero before the first layout. The fallback of 360 then gives
  // columns of 120 and 90 pixels.
  const int width = list_->GetClientSize().x > 0 ? list_->GetClientSize().x : 360;
  list_->AppendColumn("Name", wxLIST_FORMAT_LEFT, width / 3);
  list_->AppendColumn("Version", wxLIST_FORMAT_LEFT, width / 4);
  // A null list, as passed when there is no application object, is shown like an empty one.
  if (!modules_ || modules_->size() == 0) {
    list_->InsertItem(0, PageString(kIdsNoneInstalled));
  } else {
    long row = 0;
    for (const ModuleStruct& record : modules_->Records()) {
      const ModuleVersionText text = ModuleVersion(record);
      const long item = list_->InsertItem(row++, wxString::FromUTF8(text.name));
      list_->SetItem(item, 1, wxString::FromUTF8(text.version));
    }
  }
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) { RunHelp("Modules_Dialogue.htm"); }, wxID_HELP);
}

}  // namespace velrix::pages
