// The module's stop-everything request. The module entry's abort hook runs
// the handler that the window side installs when it loads (the analysis
// queues of the material tree views); without a window side there is
// nothing to stop.
#pragma once

#include <functional>

namespace material {

// Installs (or, with an empty function, removes) the handler.
void SetAbortAllHandler(std::function<void()> handler);
// Runs the installed handler, if any.
void RunAbortAllHandler();

}  // namespace material
