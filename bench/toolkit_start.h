// Starts the window toolkit once for a benchmark program that draws into
// bitmaps or windows (run it with a display, e.g. under xvfb-run). Answers
// false when the toolkit cannot start, for example without a display.
#pragma once

#include <wx/app.h>
#include <wx/init.h>

namespace bench {

inline bool StartToolkit() {
  static const bool started = [] {
    class BenchApp : public wxApp {
    public:
      bool OnInit() override { return true; }
    };
    wxApp::SetInstance(new BenchApp);
    static int argc = 1;
    static char name[] = "velrix_bench";
    static char* argv[] = {name, nullptr};
    return wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
  }();
  return started;
}

}  // namespace bench
