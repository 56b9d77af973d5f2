/*
 * Maps class names to factories in one table for the whole process, guarded by a mutex. Names are
 * folded to upper case on every access, which is what makes the lookup ignore case.
 */
#include "platform/ui/window_class.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace platform::ui {
namespace {

std::string Fold(std::string_view name)
{
    std::string out(name);
    // Goes through unsigned char because toupper is undefined for the negative values a plain char
    // may hold.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return out;
}

struct ClassTable {
    std::mutex mutex;
    std::map<std::string, WindowFactory> factories;
};

ClassTable& Table()
{
    // Built on first use, so that registering from the initialiser of a static object in another
    // source file works.
    static ClassTable table;
    return table;
}

}  // namespace

bool RegisterWindowClass(std::string_view className, WindowFactory factory)
{
    if (className.empty() || !factory)
        return false;
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    // emplace leaves an existing entry as it is, so the first registration of a name wins and
    // later ones get false.
    return t.factories.emplace(Fold(className), std::move(factory)).second;
}

bool UnregisterWindowClass(std::string_view className)
{
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    return t.factories.erase(Fold(className)) > 0;
}

bool IsWindowClassRegistered(std::string_view className)
{
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    return t.factories.count(Fold(className)) > 0;
}

wxWindow* CreateWindowOfClass(std::string_view className, wxWindow* parent, wxWindowID id, long style,
                              const wxRect& rect)
{
    if (!parent)
        return nullptr;
    WindowFactory factory;
    {
        auto& t = Table();
        std::lock_guard lock(t.mutex);
        auto it = t.factories.find(Fold(className));
        if (it == t.factories.end())
            return nullptr;
        // A copy, so that the factory stays alive even if its class is unregistered during the
        // call. The mutex is not recursive: calling the factory under the lock would deadlock as
        // soon as it used this registry.
        factory = it->second;
    }
    // The factory runs outside the lock: creating a window may register or
    // look up other classes.
    return factory(parent, id, style, rect);
}

}  // namespace platform::ui
