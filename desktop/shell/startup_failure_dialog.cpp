// A GTK message dialog run on its own loop, after the main window's loop has ended.
#include "desktop/shell/startup_failure_dialog.hpp"

#include "desktop/shell/termination_signals.hpp"

#include <string>

namespace qn {

namespace {

// GTK labels take UTF-8 only; a failure's text may carry a path in another encoding.
std::string valid_utf8(std::string_view text) {
    const std::unique_ptr<gchar, decltype(&g_free)> valid(
        g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())), &g_free);
    return valid.get();
}

}  // namespace

OwnedDialog new_startup_failure_dialog(std::string_view product_name, std::string_view failure) {
    const std::string product(product_name);
    const std::string headline = product + " 无法启动";
    OwnedDialog dialog(gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE,
                                              "%s", headline.c_str()));
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog.get()), "%s",
                                             valid_utf8(failure).c_str());
    // GTK 3 message dialogs draw no icon of their own any more; it goes where theirs used to be.
    GtkWidget* icon = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
    gtk_widget_set_valign(icon, GTK_ALIGN_START);
    GtkWidget* row =
        gtk_widget_get_parent(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog.get())));
    gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(row), icon, 0);
    gtk_widget_show(icon);
    gtk_dialog_add_button(GTK_DIALOG(dialog.get()), "确定", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_OK);
    gtk_window_set_title(GTK_WINDOW(dialog.get()), product.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog.get()), GTK_WIN_POS_CENTER);
    return dialog;
}

void show_startup_failure(std::string_view product_name, std::string_view failure) {
    if (gdk_display_get_default() == nullptr) return;
    const OwnedDialog dialog = new_startup_failure_dialog(product_name, failure);
    // A session that ends or `kill` closes the dialog, so the program still ends with its failure status.
    const TerminationSignals termination(
        [&dialog] { gtk_dialog_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_DELETE_EVENT); });
    gtk_dialog_run(GTK_DIALOG(dialog.get()));
}

}  // namespace qn
