// A registry of window classes by name ("KOLMCLASS_PLOTIX", ...): a control
// library registers a factory under its class name, and callers create a
// window of that class by name. Names compare case-insensitively.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <wx/gdicmn.h>
#include <wx/window.h>

namespace platform::ui {

// Makes a window of the class as a child of `parent` with the given id,
// style and rectangle (parent coordinates); returns nullptr on failure.
using WindowFactory = std::function<wxWindow*(wxWindow* parent, wxWindowID id, long style, const wxRect& rect)>;

// False when the name is empty, the factory is empty or the name is taken.
bool RegisterWindowClass(std::string_view className, WindowFactory factory);
// False when the class is not registered.
bool UnregisterWindowClass(std::string_view className);
bool IsWindowClassRegistered(std::string_view className);
// nullptr when the class is not registered, there is no parent or the
// factory fails.
wxWindow* CreateWindowOfClass(std::string_view className, wxWindow* parent, wxWindowID id, long style,
                              const wxRect& rect);

}  // namespace platform::ui
