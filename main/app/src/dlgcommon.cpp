/*
 * Supplies what the dialogs share: their texts by id, a right-aligned button row and the closing
 * step after accepted input.
 */
#include "velrixeds/ui/dlgcommon.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>

namespace velrixeds {

const platform::ResourceTable& DialogResources() {
  // A local static is built at the first call and then kept, so the returned reference stays
  // valid.
  static const platform::ResourceTable table(
      "velrixeds.dialogs",
      {
          {kIdsUpperBinNumber, "Upper Bin Number: %d"},
          {kIdsLowerBinNumber, "Lower Bin Number: %d"},
          {kIdsNoElement, "None"},
          {kIdsUpperNotAbove, "The upper energy must be greater than the lower energy"},
          {kIdsLineIntensity, "I (keV-counts)"},
          {kIdsLineEnergy, "Energy (keV)"},
      });
  return table;
}

std::string DialogString(int id) { return platform::ResourceChain::LoadModString(&DialogResources(), id); }

wxSizer* DialogButtons(wxDialog& dialog, const char* okLabel) {
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(&dialog, wxID_OK, okLabel), 0, wxRIGHT, 6);
  buttons->Add(new wxButton(&dialog, wxID_CANCEL, "Cancel"), 0, wxRIGHT, 6);
  buttons->Add(new wxButton(&dialog, wxID_HELP, "Help"));
  return buttons;
}

void AcceptDialog(wxDialog& dialog) {
  // EndModal may be called only while the dialog is modal. Otherwise just the return code is set,
  // and the dialog is not hidden.
  if (dialog.IsModal())
    dialog.EndModal(wxID_OK);
  else
    dialog.SetReturnCode(wxID_OK);
}

}  // namespace velrixeds
