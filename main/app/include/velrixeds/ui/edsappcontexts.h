// What the spectrum program's application object hands the windows: the
// views' settings (the current user's five records), the overlap settings
// of the result views, the energy-calibration and drift hand-over of the
// profile fits to the loaded modules.
#pragma once

namespace velrixeds {

class CVelrixedsApp;

// Installs the application's view, result-view and fit hand-over contexts.
void InstallEDSAppContexts(CVelrixedsApp& app);
// Puts the defaults back (at shutdown).
void RemoveEDSAppContexts();

}  // namespace velrixeds
