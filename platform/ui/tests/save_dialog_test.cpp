// A save dialog's name field as the user sees it when picking another file
// type in the toolkit's native chooser.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <wx/filedlg.h>

#include <string>
#include <vector>

#include "platform/ui/save_dialog.h"

namespace {

std::string ShownName(wxFileDialog& dialog)
{
    gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog.GetHandle()));
    std::string shown = name ? name : "";
    g_free(name);
    return shown;
}

// Picks the filter of that index as the chooser's list of types does.
void Pick(wxFileDialog& dialog, int index)
{
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.GetHandle());
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    gtk_file_chooser_set_filter(chooser, GTK_FILE_FILTER(g_slist_nth_data(filters, static_cast<guint>(index))));
    g_slist_free(filters);
}

// Each type picked puts its extension on the typed name; "All files"
// leaves it; a name the answer keeps stays as typed.
TEST(SaveDialog, TheNameFollowsTheTypePicked)
{
    wxFileDialog dialog(nullptr, "Save As", wxString(), "run.mlq",
                        "Results (*.mlq)|*.mlq|Export (*.ini)|*.ini|All files (*.*)|*.*", wxFD_SAVE);
    const std::vector<std::string> extensions = {".mlq", ".ini", ""};
    std::vector<int> asked;
    ASSERT_TRUE(platform::ui::FollowFilterInName(dialog, [&](int index, const std::string& name) {
        asked.push_back(index);
        const std::string& ext = extensions.at(static_cast<size_t>(index));
        return ext.empty() ? name : name.substr(0, name.rfind('.')) + ext;
    }));
    ASSERT_EQ(ShownName(dialog), "run.mlq");
    Pick(dialog, 1);
    EXPECT_EQ(ShownName(dialog), "run.ini");
    Pick(dialog, 2);
    EXPECT_EQ(ShownName(dialog), "run.ini");
    Pick(dialog, 0);
    EXPECT_EQ(ShownName(dialog), "run.mlq");
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 0}));
    // The picked type reaches the program as the chosen filter.
    EXPECT_EQ(dialog.GetFilterIndex(), 0);
}

}  // namespace
