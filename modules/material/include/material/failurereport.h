// What a worker command can say about why it failed, beyond "Analysis
// failed": the views that poll commands add it to their failure message.
#pragma once

#include <string>

namespace material {

class FailureReport {
public:
  virtual ~FailureReport() = default;
  // Why the run failed, for the user; empty when there is nothing to add.
  // Read on the user-interface thread after the worker has ended.
  virtual std::string FailureText() const = 0;
};

}  // namespace material
