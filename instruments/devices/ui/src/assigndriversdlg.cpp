// The Assign Instrument Drivers dialog: the resources the instrument
// libraries find, as a tree with a check box per resource, on a working
// copy of the assigned-driver list that OK hands back.
#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>
#include <wx/utils.h>

#include <cstdio>

#include "devices/ui/driverdlgs.h"
#include "devices/handeldev.h"
#include "devices/nidaqdev.h"
#include "devices/nidaqmxdev.h"
#include "devices/visadev.h"

namespace {

// Builds the resource tree once, in the constructor, and ties its leaves to the records of
// working_ by index: the enumeration callback appends a record and an item carrying that record's
// position. The commands find the record through the selected or clicked item, change it in place
// and let ShowAssigned bring box and text up to date. Since the items hold indices, records are
// neither removed nor reordered while the dialog is open. The caller's list is read while the tree
// is built and rewritten in TransferDataFromWindow, so Cancel leaves it as it was.
wxString Dev(int id) { return wxString::FromUTF8(LoadDevString(id)); }

// Carries the int of a tree item: 0 or more is an index into working_, a negative value is an
// AssignTreeValues entry. The tree owns the object and deletes it with the item.
class ValueData : public wxTreeItemData {
public:
  explicit ValueData(int value) : value(value) {}
  int value;
};

// An invalid item, or one without data such as the hidden root, gives -102, which is neither an
// AssignTreeValues entry nor an index. The cast relies on ValueData being the one kind of item
// data in this tree.
int ValueOf(const wxTreeCtrl* tree, const wxTreeItemId& item) {
  if (!item.IsOk()) return kTreeVisaRoot - 100;
  auto* data = static_cast<ValueData*>(tree->GetItemData(item));
  return data ? data->value : kTreeVisaRoot - 100;
}

// The assigned text of a record: "description (instrument)".
wxString ItemText(const DeviceDriverInfoStruct& r, bool withInstrument) {
  const wxString description = wxString::FromUTF8(r.description);
  // A board of a built-in back end is named by its description alone.
  if (IsBuiltInResource(r.resource)) return description;
  // The instrument is added when it says something new: description "Port A" with instrument
  // "Meter" reads "Port A (Meter)", while an instrument equal to the description is not repeated.
  if (withInstrument && !r.driverFile.empty() && !r.instrument.empty() && r.instrument != r.description)
    return wxString::Format("%s (%s)", description, wxString::FromUTF8(r.instrument));
  return description;
}

}  // namespace

// What an enumeration callback needs, handed over through its void* argument. A context lives on
// the stack of the function that enumerates, which afterwards reads added to tell an empty group
// from a filled one.
struct AssignDriversDlg::AddContext {
  AssignDriversDlg* dialog;
  wxTreeItemId parent;
  int image;
  int added = 0;
  // For the boards of the built-in back ends: whether the back end supports
  // the board, without which a stored assignment is not taken over.
  bool (*supported)(const DeviceInfoStruct&) = nullptr;
};

AssignDriversDlg::AssignDriversDlg(const std::string& driverFolder, std::vector<DeviceDriverInfoStruct>& list,
                                   wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Assign Instrument Drivers", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      folder_(driverFolder),
      list_(list) {
  // The dialog keeps ownership of both lists, because SetImageList and SetStateImageList do not
  // take it; the destructor deletes them.
  images_ = MakeDriverTreeImages();
  states_ = MakeDriverStateImages();

  auto* detailsBox = new wxStaticBoxSizer(wxVERTICAL, this, "Interface Details");
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 2));
  grid->AddGrowableCol(1);
  // The order of the rows fixes the meaning of details_[0] to details_[3], which RefreshSelection
  // fills by index.
  const std::pair<const char*, int> labels[] = {{"Name:", kIdDetailsName},
                                                {"Manufacturer:", kIdDetailsManufacturer},
                                                {"Interface Version:", kIdDetailsInterfaceVersion},
                                                {"Driver Version:", kIdDetailsDriverVersion}};
  for (int i = 0; i < 4; ++i) {
    grid->Add(new wxStaticText(detailsBox->GetStaticBox(), wxID_ANY, labels[i].first));
    details_[i] = new wxStaticText(detailsBox->GetStaticBox(), labels[i].second, "", wxDefaultPosition,
                                   FromDIP(wxSize(230, -1)), wxST_NO_AUTORESIZE);
    grid->Add(details_[i], 1, wxEXPAND);
  }
  detailsBox->Add(grid, 1, wxEXPAND | wxALL, 4);

  tree_ = new wxTreeCtrl(this, kIdAssignTree, wxDefaultPosition, FromDIP(wxSize(300, 260)),
                         wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE);
  tree_->SetImageList(images_);
  tree_->SetStateImageList(states_);

  auto* buttons = new wxBoxSizer(wxVERTICAL);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  buttons->Add(ok, 0, wxEXPAND | wxBOTTOM, 4);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxEXPAND | wxBOTTOM, 4);
  assign_ = new wxButton(this, kIdAssignAssign, "Assign");
  unassign_ = new wxButton(this, kIdAssignUnassign, "Unassign");
  manual_ = new wxButton(this, kIdAssignManual, "Manual");
  auto* clearAll = new wxButton(this, kIdAssignClearAll, "Clear All");
  properties_ = new wxButton(this, kIdAssignProperties, "Properties...");
  // The help command's number lies beyond the toolkit's window ids: the
  // button is the toolkit's own help button.
  auto* help = new wxButton(this, wxID_HELP, "Help");
  for (wxButton* b : {assign_, unassign_, manual_, clearAll, properties_, help})
    buttons->Add(b, 0, wxEXPAND | wxBOTTOM, 4);

  auto* lower = new wxBoxSizer(wxHORIZONTAL);
  auto* treeColumn = new wxBoxSizer(wxVERTICAL);
  treeColumn->Add(new wxStaticText(this, wxID_ANY, "Resources"), 0, wxBOTTOM, 2);
  treeColumn->Add(tree_, 1, wxEXPAND);
  lower->Add(treeColumn, 1, wxEXPAND | wxRIGHT, 8);
  lower->Add(buttons, 0, wxTOP, 14);

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(detailsBox, 0, wxEXPAND | wxALL, 8);
  top->Add(lower, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(top);

  assign_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Assign(); });
  unassign_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Unassign(); });
  manual_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Manual(); });
  clearAll->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ClearAll(); });
  properties_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowProperties(); });
  help->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { RunInstrHelp("Assign_Instrument_Drivers.htm"); });
  tree_->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent&) { RefreshSelection(); });
  // A click on a box need not select its row, so the clicked item is passed on. The selection is
  // refreshed too, because the toggled record may be the selected one, whose buttons depend on its
  // driver.
  tree_->Bind(wxEVT_TREE_STATE_IMAGE_CLICK, [this](wxTreeEvent& e) {
    ToggleState(e.GetItem());
    RefreshSelection();
  });
  tree_->Bind(wxEVT_TREE_ITEM_ACTIVATED, &AssignDriversDlg::OnTreeActivated, this);

  {
    wxBusyCursor wait;
    BuildTree();
  }
  RefreshSelection();
}

AssignDriversDlg::~AssignDriversDlg() {
  // The tree is destroyed with the dialog's children, after this body: it
  // must not draw with the lists any more.
  tree_->SetImageList(nullptr);
  tree_->SetStateImageList(nullptr);
  delete images_;
  delete states_;
}

// Callback for VISA resources and, in spite of its name, for the boards of the built-in back ends
// too. It adds one record to working_, either the bare resource or the stored assignment that
// matches it, and one item under the context's parent.
bool AssignDriversDlg::AddVisaResource(const DeviceInfoStruct& info, void* user) {
  auto* context = static_cast<AddContext*>(user);
  AssignDriversDlg& self = *context->dialog;
  DeviceDriverInfoStruct record;
  record = info;
  // A stored assignment is taken over only for the same resource as it is
  // described now: a port whose description changed (busy now, or free
  // now) or a board its back end no longer supports starts without driver.
  bool matched = false;
  if (!context->supported || context->supported(info)) {
    // The first stored record with the same name and description and a driver file wins; later
    // duplicates are ignored.
    for (const DeviceDriverInfoStruct& stored : self.list_) {
      if (stored.resource != info.name || stored.description != info.description || stored.driverFile.empty())
        continue;
      record = stored;
      matched = true;
      break;
    }
  }
  const int index = static_cast<int>(self.working_.size());
  self.working_.push_back(record);
  wxTreeItemId item = self.tree_->AppendItem(context->parent, ItemText(record, matched), context->image, -1,
                                             new ValueData(index));
  self.tree_->SetItemState(item, matched ? kStateDriver : kStateNoDriver);
  ++context->added;
  return true;
}

// Second level of the GPIB enumeration: it appends the interface and lists the instruments of that
// board beneath it. The interface itself gets no record in working_.
bool AssignDriversDlg::AddGpibInterface(const DeviceInfoStruct& info, void* user) {
  auto* context = static_cast<AddContext*>(user);
  AssignDriversDlg& self = *context->dialog;
  wxTreeItemId item = self.tree_->AppendItem(context->parent, wxString::FromUTF8(info.name), 2, -1,
                                             new ValueData(kTreeGpibInterface));
  ++context->added;
  int board = -1;
  // The board number comes from the name: "GPIB0" gives 0, and board 0 is enumerated. A name of
  // another form leaves board at -1, and nothing is enumerated below it.
  if (std::sscanf(info.name.c_str(), "GPIB%d", &board) == 1 && board >= 0) {
    AddContext inner{&self, item, 2};
    EnumVISA(VISAGPIB, false, board, AddVisaResource, &inner);
    if (inner.added > 0)
      self.tree_->Expand(item);
    else
      self.tree_->SetItemHasChildren(item, false);
  } else {
    self.tree_->SetItemHasChildren(item, true);
  }
  return true;
}

// Needs list_ and tree_ to be set, since the callbacks read the one and append to the other. A
// group is appended before its contents because a child needs its parent item; one that stays
// empty is deleted or shown without an expander.
void AssignDriversDlg::BuildTree() {
  wxTreeItemId root = tree_->AddRoot("");
  if (IsVISAAvailable()) {
    wxTreeItemId visa = tree_->AppendItem(root, Dev(60), 0, -1, new ValueData(kTreeVisaRoot));
    wxTreeItemId serial = tree_->AppendItem(visa, Dev(50), 1, -1, new ValueData(kTreeSerialGroup));
    AddContext ports{this, serial, 1};
    EnumVISA(VISASerial, false, -1, AddVisaResource, &ports);
    if (ports.added == 0)
      tree_->Delete(serial);
    else
      tree_->Expand(serial);
    wxTreeItemId gpib = tree_->AppendItem(visa, Dev(51), 2, -1, new ValueData(kTreeGpibGroup));
    AddContext interfaces{this, gpib, 2};
    EnumVISA(VISAGPIB, true, -1, AddGpibInterface, &interfaces);
    if (interfaces.added == 0)
      tree_->Delete(gpib);
    else
      tree_->Expand(gpib);
    // Counts direct children, so it has to follow the removal of empty serial and GPIB groups.
    if (tree_->GetChildrenCount(visa, false) > 0)
      tree_->Expand(visa);
    else
      tree_->SetItemHasChildren(visa, false);
  }
  // The boards of the built-in back ends, one root per available library.
  struct BoardRoot {
    bool (*available)();
    const char* text;
    int rootImage, boardImage, value;
    bool (*enumerate)(bool (*)(const DeviceInfoStruct&, void*), void*);
    bool (*supported)(const DeviceInfoStruct&);
  };
  const BoardRoot boardRoots[] = {
      {IsNIAvailable, "National Instruments Cards", 3, 4, kTreeNIRoot, EnumNIBoards,
       [](const DeviceInfoStruct& d) { return NIBoardSupported(d.name); }},
      {IsNIMXAvailable, "National Instruments MX Cards", 3, 4, kTreeNIMXRoot, EnumNIMXBoards,
       [](const DeviceInfoStruct& d) { return NIMXBoardSupported(d.name); }},
      {IsHandelAvailable, "XIA Handel Devices", 5, 6, kTreeHandelRoot, EnumHandelDevices, HandelSupported},
  };
  for (const BoardRoot& b : boardRoots) {
    if (!b.available()) continue;
    wxTreeItemId item = tree_->AppendItem(root, b.text, b.rootImage, -1, new ValueData(b.value));
    AddContext boards{this, item, b.boardImage};
    boards.supported = b.supported;
    b.enumerate(AddVisaResource, &boards);
    if (boards.added > 0)
      tree_->Expand(item);
    else
      tree_->SetItemHasChildren(item, false);
  }
  // Assignments of resources that are not listed now are not carried into
  // the working list: OK stores only what the tree shows.
}

// Depth-first search, with an explicit stack, for a leaf carrying index. A record index is 0 or
// more, so it cannot collide with the negative values of groups and roots.
wxTreeItemId AssignDriversDlg::FindResourceItem(int index) const {
  std::vector<wxTreeItemId> stack;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree_->GetFirstChild(tree_->GetRootItem(), cookie); c.IsOk(); c = tree_->GetNextSibling(c))
    stack.push_back(c);
  while (!stack.empty()) {
    wxTreeItemId item = stack.back();
    stack.pop_back();
    if (ValueOf(tree_, item) == index && !tree_->ItemHasChildren(item)) return item;
    wxTreeItemIdValue inner;
    for (wxTreeItemId c = tree_->GetFirstChild(item, inner); c.IsOk(); c = tree_->GetNextSibling(c))
      stack.push_back(c);
  }
  return {};
}

// Library roots sit directly below the hidden root and are excluded by that, as an empty one has
// no children and would otherwise pass for a leaf. The range check then rejects the negative
// values of groups and GPIB interfaces.
int AssignDriversDlg::SelectedResource() const {
  wxTreeItemId item = tree_->GetSelection();
  if (!item.IsOk() || tree_->GetItemParent(item) == tree_->GetRootItem() || tree_->ItemHasChildren(item)) return -1;
  const int value = ValueOf(tree_, item);
  return value >= 0 && value < static_cast<int>(working_.size()) ? value : -1;
}

// Brings an item in line with its record after a change. An invalid item is ignored, which lets
// ClearAll pass on whatever FindResourceItem returns.
void AssignDriversDlg::ShowAssigned(const wxTreeItemId& item, int index) {
  if (!item.IsOk()) return;
  const DeviceDriverInfoStruct& r = working_[index];
  const bool assigned = !r.driverFile.empty();
  tree_->SetItemState(item, assigned ? kStateDriver : kStateNoDriver);
  tree_->SetItemText(item, ItemText(r, assigned));
}

// Runs the record's own IdentifyDevice with the driver folder. A failure clears the record,
// including an assignment it had before, and tells the user. The tree is not touched here, so the
// callers follow with ShowAssigned.
bool AssignDriversDlg::Identify(int index) {
  bool found;
  {
    // The inner block ends the busy cursor before the message box opens.
    wxBusyCursor wait;
    std::vector<IdentifyStruct> ids;
    found = working_[index].IdentifyDevice(folder_, ids);
  }
  if (!found) {
    working_[index].ClearDriver();
    wxMessageBox(Dev(13), GetTitle(), wxOK | wxICON_ERROR, this);
  }
  return found;
}

void AssignDriversDlg::Assign() {
  const int index = SelectedResource();
  if (index < 0) return;
  Identify(index);
  ShowAssigned(tree_->GetSelection(), index);
}

// Takes the box's present image as the state to leave: an empty box is identified, a ticked one
// cleared. The control does not flip the image itself, so ShowAssigned draws the outcome, and a
// failed identification leaves the box empty.
void AssignDriversDlg::ToggleState(const wxTreeItemId& item) {
  if (!item.IsOk() || tree_->ItemHasChildren(item) || tree_->GetItemParent(item) == tree_->GetRootItem()) return;
  const int index = ValueOf(tree_, item);
  if (index < 0 || index >= static_cast<int>(working_.size())) return;
  if (tree_->GetItemState(item) == kStateNoDriver)
    Identify(index);
  else
    working_[index].ClearDriver();
  ShowAssigned(item, index);
}

void AssignDriversDlg::Unassign() {
  const int index = SelectedResource();
  if (index < 0) return;
  working_[index].ClearDriver();
  ShowAssigned(tree_->GetSelection(), index);
}

void AssignDriversDlg::Manual() {
  const int index = SelectedResource();
  if (index < 0 || IsNIBoardType(working_[index].resource)) return;
  // The dialog works on a reference into working_, which stays valid because nothing is appended
  // to working_ after BuildTree.
  SelectDriverDlg dlg(folder_, working_[index], this);
  if (dlg.ShowModal() == wxID_OK) ShowAssigned(tree_->GetSelection(), index);
  RefreshSelection();
}

void AssignDriversDlg::OnTreeActivated(wxTreeEvent& event) {
  wxTreeItemId item = event.GetItem();
  if (!item.IsOk() || tree_->ItemHasChildren(item) || tree_->GetItemParent(item) == tree_->GetRootItem()) return;
  // Manual works on the selection, so the activated item has to be selected first.
  tree_->SelectItem(item);
  Manual();
}

void AssignDriversDlg::ClearAll() {
  for (size_t i = 0; i < working_.size(); ++i) {
    working_[i].ClearDriver();
    ShowAssigned(FindResourceItem(static_cast<int>(i)), static_cast<int>(i));
  }
  RefreshSelection();
}

void AssignDriversDlg::ShowProperties() {
  const int index = SelectedResource();
  if (index < 0 || working_[index].driverFile.empty()) return;
  DriverPropertiesDlg dlg(working_[index], this);
  dlg.ShowModal();
}

void AssignDriversDlg::RefreshSelection() {
  wxTreeItemId item = tree_->GetSelection();
  InterfaceStruct details;
  if (item.IsOk()) {
    // Climbs to the item just below the hidden root: from a GPIB instrument it passes the
    // interface and the GPIB group and ends at the VISA root, whose library then supplies the
    // details.
    wxTreeItemId top = item;
    while (tree_->GetItemParent(top).IsOk() && tree_->GetItemParent(top) != tree_->GetRootItem())
      top = tree_->GetItemParent(top);
    switch (ValueOf(tree_, top)) {
      case kTreeVisaRoot: GetVISAInfo(details); break;
      case kTreeNIRoot: GetNIInfo(details); break;
      case kTreeNIMXRoot: GetNIMXInfo(details); break;
      case kTreeHandelRoot: GetHandelInfo(details); break;
      default: break;
    }
  }
  details_[0]->SetLabel(wxString::FromUTF8(details.name));
  details_[1]->SetLabel(wxString::FromUTF8(details.manufacturer));
  details_[2]->SetLabel(wxString::FromUTF8(details.interfaceVersion));
  details_[3]->SetLabel(wxString::FromUTF8(details.driverVersion));
  const int index = SelectedResource();
  assign_->Enable(index >= 0);
  unassign_->Enable(index >= 0);
  manual_->Enable(index >= 0 && !IsNIBoardType(working_[index].resource) &&
                  !IsNIMXBoardType(working_[index].resource));
  properties_->Enable(index >= 0 && !working_[index].driverFile.empty());
}

// Called by the toolkit when OK is pressed. It replaces the caller's list with the records that
// have a driver: of five resources with two assigned, two are handed back.
bool AssignDriversDlg::TransferDataFromWindow() {
  list_.clear();
  for (const DeviceDriverInfoStruct& r : working_)
    if (!r.driverFile.empty()) list_.push_back(r);
  return true;
}

// A null folder is treated as an empty one. The dialog holds list by reference, and its contents
// change on OK alone.
bool RunDeviceDriverManager(wxWindow* parent, const char* driverFolder, std::vector<DeviceDriverInfoStruct>& list) {
  AssignDriversDlg dlg(driverFolder ? driverFolder : "", list, parent);
  return dlg.ShowModal() == wxID_OK;
}
