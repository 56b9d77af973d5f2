/*
 * Hooks into the GTK file chooser behind a wxFileDialog and rewrites the name field when the user
 * picks another filter. FollowFilterInName hands the caller's function to the signal connection,
 * FilterChanged calls it on each change, and Release deletes it with the connection.
 */
#include "platform/ui/save_dialog.h"

#include <gtk/gtk.h>
#include <wx/filedlg.h>

#include <utility>

namespace platform::ui {

namespace {

void FilterChanged(GObject* object, GParamSpec*, gpointer data)
{
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(object);
    GtkFileFilter* current = gtk_file_chooser_get_filter(chooser);
    if (current == nullptr) return;
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    const int index = g_slist_index(filters, current);
    // Frees the list only; the filters in it belong to the chooser.
    g_slist_free(filters);
    if (index < 0) return;
    gchar* shown = gtk_file_chooser_get_current_name(chooser);
    const std::string name = shown ? shown : "";
    g_free(shown);
    // A name not typed yet stays empty, and the caller's function is not asked.
    if (name.empty()) return;
    const std::string changed = (*static_cast<FilterNameChange*>(data))(index, name);
    if (!changed.empty() && changed != name) gtk_file_chooser_set_current_name(chooser, changed.c_str());
}

void Release(gpointer data, GClosure*) { delete static_cast<FilterNameChange*>(data); }

}  // namespace

bool FollowFilterInName(wxFileDialog& dialog, FilterNameChange change)
{
    GtkWidget* widget = dialog.GetHandle();
    if (widget == nullptr || !GTK_IS_FILE_CHOOSER(widget) || !change) return false;
    // The function object lives as long as the signal connection, so whatever it captures must
    // last as long as the dialog.
    g_signal_connect_data(widget, "notify::filter", G_CALLBACK(FilterChanged),
                          new FilterNameChange(std::move(change)), Release, GConnectFlags(0));
    return true;
}

}  // namespace platform::ui
