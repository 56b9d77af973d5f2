// The document template through which the spectrum program and every
// module register their document types: a wx document template that also
// knows the class of its documents' child frames and the menu of those
// frames.
//
// A document string (one string id, seven fields separated by '\n': window
// title, document name, name for File New, filter name, extension, type
// identifier, type name) describes the type; the template's menu is the
// menu resource of the same id, with the modules' contributions for its
// document class merged in. The frame class must derive from
// wxDocMDIChildFrame and be creatable by its class record; the template
// makes the view, then the frame on the main window for it, then lets the
// view build its window (OnCreate) and shows the frame.
//
// There is no OLE on Linux: the embedding and in-place server menus of the
// Windows template, and the class factory it was connected to, are left
// out.
#pragma once

#include <string>

#include <wx/docview.h>

#include "kolmmfc/ui/docframework.h"

class wxDocMDIChildFrame;

namespace velrix {
class VelrixApp;
}

namespace velrixeds {

// The seven fields of a document string.
struct DocString {
  std::string windowTitle;
  std::string docName;      // also the stem of untitled documents' titles
  std::string fileNewName;
  std::string filterName;   // "EDS Spectrum Files (*.eds)"
  std::string filterExt;    // ".eds"
  std::string typeId;       // "VelrixEDS.eds.4": the document type name
  std::string typeName;
};
DocString ParseDocString(const std::string& text);

class VelrixEDSTemplate : public MyMultiDocTemplate {
public:
  // id: the document string and menu resource; doc, frame, view: the
  // classes. The string is looked up along the resource chain.
  VelrixEDSTemplate(wxDocManager* manager, unsigned id, const DocString& strings, wxClassInfo* doc,
                    wxClassInfo* frame, wxClassInfo* view);
  ~VelrixEDSTemplate() override;

  unsigned ResourceId() const { return id_; }
  wxClassInfo* GetFrameClassInfo() const { return frameClass_; }
  const DocString& Strings() const { return strings_; }

  // View, frame, view window, shown frame. Null (nothing left behind) when
  // either class cannot be made or the view refuses.
  wxView* CreateView(wxDocument* doc, long flags = 0) override;
  // The frames' menu: the menu resource with the modules' contributions for
  // this document class and the application's menu pictures; null when the
  // resource chain has no such menu (the frame then shows the main
  // window's menu).
  wxMenuBar* NewSharedMenu() const;

private:
  unsigned id_;
  DocString strings_;
  wxClassInfo* frameClass_;
};

// Builds a template from the document string id along the resource chain
// (null when the chain has no such string or a class is missing). The
// caller adds it to a manager or keeps it private.
VelrixEDSTemplate* BuildEDSTemplate(wxDocManager* manager, unsigned id, wxClassInfo* doc, wxClassInfo* frame,
                                    wxClassInfo* view);

// The EDS spectrum template (document string 3101, EDSDoc) on the given
// view and frame classes, added to manager. When either class is missing
// (the graph view or child frame are not part of the program), nothing is
// registered, the reason goes to log, and null is answered.
inline constexpr unsigned kEDSDocResource = 3101;
VelrixEDSTemplate* RegisterEDSTemplate(wxDocManager* manager, wxClassInfo* view, wxClassInfo* frame,
                                       std::string* log = nullptr);

}  // namespace velrixeds
