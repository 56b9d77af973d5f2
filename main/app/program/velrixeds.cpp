// The spectrum program: the application object CVelrixedsApp does all of
// start-up, running and shutdown. Setting VELRIXEDS_QUIT_AFTER_START=1 in
// the environment makes it report its main window on standard output and
// close it as soon as the event loop runs (the start-up check of the tests).
#include <wx/app.h>

#include "velrixeds/ui/velrixedsapp.h"

wxIMPLEMENT_APP(velrixeds::CVelrixedsApp);
