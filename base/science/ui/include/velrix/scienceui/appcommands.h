// The base module's application commands and services: the source spectrum
// document type, Edit Paste of a source spectrum at application level, the
// Tools commands (browse elements and overlaps, generate a line source or a
// tube spectrum), the graph grid switch, Close All, the printer orientation
// and the template found by file extension.
//
// The main program's application class binds them: it calls LoadSourceDoc
// during start-up, answers VelrixApp::CanPaste and Paste1 with CanPasteSource
// and PasteSource, and pushes an AppCommandHandler on its main frame, which
// routes the suite's command numbers (moved into wx ids by ToWxId) to the
// functions below.
#pragma once

#include <wx/docview.h>
#include <wx/event.h>
#include <wx/cmndata.h>

#include <string>

#include "velrix/modules.h"
#include "velrix/tubegen.h"

namespace velrix {

class DisplayProps;

// Command numbers of the base module's application commands.
inline constexpr int kCmdViewGraphGrid = 1929;
inline constexpr int kCmdCloseAll = 1931;
// The text Edit Paste takes when the clipboard holds a source spectrum.
inline constexpr int kIdsPasteSource = 2386;  // "&Paste Source"

// The object that goes with hint 3 of the grid switch: it points to an int
// holding -1 (every graph of a view changes).
class GraphHintObject : public wxObject {
public:
  explicit GraphHintObject(int* value = nullptr) : value_(value) {}
  int* Value() const { return value_; }

private:
  int* value_;
  wxDECLARE_DYNAMIC_CLASS(GraphHintObject);
};
inline constexpr long kHintDisplaySettings = 3;

// Registers the source spectrum document type "Velrix.ssp.4" with manager
// and the private clipboard format "Velrix Source Spectrum". The manager
// owns the template.
wxDocTemplate* LoadSourceDoc(wxDocManager* manager);

// Whether the clipboard holds a source spectrum: the private block, or text
// whose first line is a source spectrum header. When it does, the command's
// text becomes "&Paste Source" (ui may be null). Enabling is the caller's.
bool CanPasteSource(CmdUI* ui);
// Opens the clipboard's source spectrum as a new, modified document of
// "Velrix.ssp.4" (the private block first, then the text). False, without a
// message, when there is none, it does not read, or no document opens.
bool PasteSource();

// The Tools commands. parent: the main window.
// 1913: the user's database of the elements, then the modal element
// browser on its first element; nothing when the database does not load.
void OnToolsViewelements(wxWindow* parent);
// 2801: the user's database (whatever the outcome), then Browse Overlaps.
void OnBrowseoverlaps(wxWindow* parent);
// 1915: Generate Line Source on an empty spectrum; on "Generate" a new document.
void OnToolsGenlinesource(wxWindow* parent);
// 1914: Generate Tube Spectrum on the user's last inputs; on "Generate" the
// inputs are stored and, when the spectrum computes, it opens as a new
// document. Answers whether a document opened.
bool OnToolsGenxraytube(wxWindow* parent);
// What 1914 does after its dialog: stores the inputs, computes and opens.
bool OpenTubeSpectrum(const TubeGenSettings& settings);

// 1929: inverts the grid flag of the display settings and notifies every
// view with hint 3 and a GraphHintObject on -1.
void ToggleGraphGrid(DisplayProps& props);
void OnViewGraphgrid();
// Its update: checked while the grid is on, always enabled.
void OnUpdateViewGraphgrid(CmdUI& ui);
// 1931: every modified document is asked about first (refused while a
// module runs); then every document is closed and the program goes on.
// Answers whether the documents were closed.
bool OnCloseAll();

// The application's default printer settings.
wxPrintData& AppPrintData();
// Sets the orientation (1 portrait, 2 landscape) of the default printer
// settings and answers the one before; 1 when there are no printer settings.
int SetPrintOrientation(int orientation);

// The first template, in the manager's order, whose default extension with
// its dot equals extension exactly (".cal"); null when none.
wxDocTemplate* GetTemplateExt(const wxString& extension);

// Routes the base module's application commands of a frame to the
// functions above. Push it on the main frame (PushEventHandler); the frame
// pops it before it is destroyed.
class AppCommandHandler : public wxEvtHandler {
public:
  explicit AppCommandHandler(wxWindow* frame);

private:
  void OnCommand(wxCommandEvent& event);
  void OnUpdate(wxUpdateUIEvent& event);
  wxWindow* frame_;
};

}  // namespace velrix
