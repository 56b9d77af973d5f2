// Strings and context menus of the material tree views and frame.
#pragma once

#include "platform/resources.h"

namespace material::ui {

const platform::ResourceTable& GetTreeResources();

}  // namespace material::ui
