// The window that tells the user start-up failed and why, before the program ends.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string_view>

namespace qn {

struct WidgetDestroyer {
    void operator()(GtkWidget* widget) const { gtk_widget_destroy(widget); }
};
using OwnedDialog = std::unique_ptr<GtkWidget, WidgetDestroyer>;

// A modal error message titled with the product's name: "<product> 无法启动" over the failure's text (shown
// as plain text, never as markup), with one button that closes it. GTK must have a display.
OwnedDialog new_startup_failure_dialog(std::string_view product_name, std::string_view failure);

// Shows that dialog and returns once the user closed it or a termination signal asked the program to stop.
// Without a display (GTK not initialised, or its display could not be opened) it shows nothing.
void show_startup_failure(std::string_view product_name, std::string_view failure);

}  // namespace qn
