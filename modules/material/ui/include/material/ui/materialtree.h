// The tree view of a material: a root item named after the material with
// three folders, "Analytes", "Known Constituents" and "Standards", kept in
// step with the BaseMaterial. The operator renames the material, its
// analytes and its standards in place, adds, moves, deletes, copies and
// pastes them, and moves analytes by dragging them within their folder.
//
// Derived trees (the calibration and multi-layer trees) supply the material
// (GetMatl), the acquisition-template records and the reaction to a change
// (MatlChanged). The form beside the tree (MatlForm, in the MatlFrame)
// always edits the selected item: it reads the selection with
// GetSelectedType (the folder and the index in it) and the folder items
// (GetAnalytesItem, ...). Before the selection moves on the tree asks the
// form to store its data (EndSelect, UpdateData(true)); a refusal keeps the
// selection where it is.
//
// Drag and drop stands on the tree control's own drag notifications (wx
// begins the drag and reports the drop); the drop target is highlighted
// with the drop image while the mouse moves.
#pragma once

#include <wx/imaglist.h>

#include <memory>
#include <string>

#include "material/ui/basetreeview.h"

namespace material {
class BaseMaterial;
class BaseMaterialCal;
class Clipboard;
}  // namespace material

namespace velrix {
class SourceStruct;
class OpticsStruct;
class DetectorStruct;
}  // namespace velrix


namespace material::ui {

class MatlForm;

// Strings of the tree.
inline constexpr int kIdsAnalytesFolder = 5414;
inline constexpr int kIdsStandardsFolder = 5415;
inline constexpr int kIdsKnownsFolder = 5416;

// Context menus by item.
inline constexpr int kIdrAnalyteContext = 5000;
inline constexpr int kIdrKnownContext = 5004;
inline constexpr int kIdrStandardContext = 5005;
inline constexpr int kIdrMaterialContext = 5006;
inline constexpr int kIdrAnalytesFolderContext = 5007;
inline constexpr int kIdrKnownsFolderContext = 5008;
inline constexpr int kIdrStandardsFolderContext = 5009;

// Images of the tree's image list.
inline constexpr int kImageMaterial = 1;
inline constexpr int kImageAnalyte = 2;
inline constexpr int kImageKnown = 3;
inline constexpr int kImageStandard = 4;
inline constexpr int kImageDropTarget = 5;

// The material module's background requests (the calibration commands).
inline constexpr int kRequestStandardPoints = 7;
inline constexpr int kRequestFit = 8;
inline constexpr int kRequestFPFactors = 9;

// A sorted-list entry of the quantification and multi-layer modules.
struct ElLineStruct {
  std::string name;
  double value = 0.0;  // sort key, ascending
  int a = 0;
  int b = 0;
};

class BaseMatlTreeView : public BaseTreeView {
public:
  BaseMatlTreeView();
  ~BaseMatlTreeView() override;

  // --- what derived trees supply -----------------------------------------
  virtual bool CanUseMaterialName(const char* name) const = 0;
  virtual material::BaseMaterialCal* GetBaseCalMatl() const = 0;
  virtual material::BaseMaterial* GetMatl() const = 0;
  virtual velrix::SourceStruct* GetSource() = 0;
  virtual velrix::OpticsStruct* GetOptics() = 0;
  virtual velrix::DetectorStruct* GetDetector() = 0;
  virtual void SetSource(const velrix::SourceStruct& source) = 0;
  virtual void SetOptics(const velrix::OpticsStruct& optics) = 0;
  virtual void SetDetector(const velrix::DetectorStruct& detector) = 0;
  // A label of intensities in the unit of the shown calibration's
  // intensities (MaterialFormHost::IntensityLabel).
  virtual wxString IntensityLabel(const wxString& label) const { return label; }
  // The material changed (newName: it was renamed to that; sender: the form
  // that stored it, or null). Derived trees mark the document modified,
  // rename it when newName is set, and update the views. Default: nothing.
  virtual void MatlChanged(const char* newName, MatlForm* sender);

  // --- commands -----------------------------------------------------------
  virtual void AddStandard();
  // Rebuilds the tree and selects the material of the same name.
  virtual void Refresh();
  virtual void Paste();
  // Whether Paste is possible now (the application decides).
  virtual bool CanPaste() const;
  virtual bool CanCopy() const { return IsCalSelected(); }
  // Puts the selected entry (or the whole material) on the clipboard; false
  // when nothing was copied (no material, no selection, clipboard closed).
  virtual bool Copy();
  virtual bool CanDelete() const;
  virtual void Delete();
  // The form stores its data before the selection moves to item: false when
  // it refused (the selection must stay).
  virtual bool EndSelect(const wxTreeItemId& item);
  // The top-level ancestor of item (itself at the top; null for null).
  virtual wxTreeItemId GetMaterialItem(const wxTreeItemId& item) const;
  virtual void RemoveAnalyte(int index);

  void DoAddAnalyte();
  void AddKnown();
  void DoMoveAnalyte(int from, int to);
  // The penetration-depth dialog for the material (when it has one).
  virtual void CalcPenetration();
  bool IsCalSelected() const { return rootItem_.IsOk(); }

  // The parent of the selected item and the item's index among its
  // siblings; false when nothing is selected.
  bool GetSelectedType(wxTreeItemId& parent, int& pos) const;
  // Moves the selection off item (next sibling, else previous, else parent)
  // and deletes it.
  void RemoveItem(const wxTreeItemId& item);
  // Selects the child of parent labelled text, if any.
  void Select(const wxString& text, const wxTreeItemId& parent);

  wxTreeItemId GetRootItem() const { return rootItem_; }
  wxTreeItemId GetAnalytesItem() const { return analytesItem_; }
  wxTreeItemId GetKnownsItem() const { return knownsItem_; }
  wxTreeItemId GetStandardsItem() const { return standardsItem_; }

  // The clipboard the copy commands write (the system's clipboard unless a
  // test or a caller installs another; the view does not own it).
  void SetClipboard(material::Clipboard* clipboard) { clipboard_ = clipboard; }

  void OnUpdate(wxView* sender, wxObject* hint) override;
  // The print, direct-print and preview commands print the material
  // through a MaterialPrintout, followed on each page by PrintContents.
  wxPrintout* OnCreatePrintout() override;

  // The tree's notifications, also called directly by tests.
  bool OnSelchanging(const wxTreeItemId& newItem);  // false: refused
  bool OnBeginlabeledit(const wxTreeItemId& item);   // false: refused
  void OnEndlabeledit(const wxTreeItemId& item, const wxString& text, bool cancelled);
  // Drag of item; false when it may not be dragged.
  bool OnBegindrag(const wxTreeItemId& item);
  // The mouse moves over target during a drag.
  void OnDragOver(const wxTreeItemId& target);
  // The drag ends on target (null: on nothing).
  void OnEndDrag(const wxTreeItemId& target);
  bool IsDragging() const { return dragItem_.IsOk(); }

protected:
  void OnCreateTree() override;
  std::unique_ptr<wxMenu> LoadContextMenu(const wxTreeItemId& item) override;
  wxTreeItemId GetCurrentRootItem() override;
  velrix::BaseThreadedCommand* CreateThread(const AnalysisQueueItem& item) override;

  virtual bool LoadMatlTree(const wxTreeItemId& root, const material::BaseMaterial& material);
  // Called for every standard item once labelled (derived trees add
  // sub-items).
  virtual void AppendStandard(const material::BaseMaterial& material, unsigned index,
                              const wxTreeItemId& standardItem) = 0;
  // Prints the material into body; the material printout draws here.
  virtual void PrintContents(wxDC& dc, wxRect& body, const wxFont& bold, const wxFont& normal);
  virtual int AddAnalyte();
  virtual void MoveAnalyte(int from, int to);
  virtual bool CanBeginDrag(const wxTreeItemId& item) const;
  virtual bool CanDragMove(const wxTreeItemId& target, int& image) const;
  virtual bool DoDragMove(const wxTreeItemId& target, int from, int to);
  virtual void ClearSelect();

  // A root item with its three folders under parent (the tree's hidden
  // root for a top-level material).
  wxTreeItemId PopulateTree(const wxTreeItemId& parent, const wxString& name);
  // Makes root the current material root; see the source.
  bool ExpandMatlTree(const wxTreeItemId& root, bool expand);

  // Which folder item is: 0 analytes, 1 knowns, 2 standards, -1 none.
  int FolderIndex(const wxTreeItemId& item) const;

  wxTreeItemId rootItem_;
  wxTreeItemId analytesItem_;
  wxTreeItemId standardsItem_;
  wxTreeItemId knownsItem_;
  int printPages_ = 0;

private:
  material::Clipboard* clipboard_ = nullptr;
  std::unique_ptr<wxImageList> imageList_;
  std::unique_ptr<wxImageList> stateImageList_;
  wxTreeItemId dragItem_;
  wxTreeItemId dropHighlight_;
  int dragItemImage_ = -1;
};

}  // namespace material::ui
