// Tests of the start-up failure dialog, built on a private X server: its title, texts, icon and button.
#include "desktop/shell/startup_failure_dialog.hpp"

#include "tests/desktop/shell/private_display.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace qn {
namespace {

// One X server and one GTK initialisation serve all tests of the suite, since GTK is initialised
// once per process; each test builds its own dialog on them.
class StartupFailureDialog : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The server has to be up first: its constructor sets DISPLAY, which GTK reads when it is
        // initialised on the next lines.
        display_ = std::make_unique<PrivateDisplay>();
        ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK cannot open " << display_->name();
    }
    static void TearDownTestSuite() {
        // The connection is closed while the server still runs. If the server went first, GDK
        // would find its connection broken and end the whole test process.
        if (GdkDisplay* open = gdk_display_get_default(); open != nullptr) gdk_display_close(open);
        display_.reset();
    }

    // The texts of the dialog's labels as they are drawn: the headline and the detail.
    static std::pair<std::string, std::string> shown_texts(GtkWidget* dialog) {
        GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
        // The container hands out a new list that the caller frees, but the widgets in it still
        // belong to the container, so only the list nodes are released.
        std::unique_ptr<GList, decltype(&g_list_free)> labels(gtk_container_get_children(GTK_CONTAINER(area)),
                                                              &g_list_free);
        EXPECT_EQ(g_list_length(labels.get()), 2u);
        // Gives the text after any markup has been interpreted, so a detail wrongly set as markup
        // would come back without its tags.
        auto text = [](GList* item) { return std::string(gtk_label_get_text(GTK_LABEL(item->data))); };
        return {text(labels.get()), text(labels->next)};
    }

    static inline std::unique_ptr<PrivateDisplay> display_;
};

TEST_F(StartupFailureDialog, IsAModalErrorTitledWithTheProductWithOneButton) {
    const OwnedDialog dialog = new_startup_failure_dialog("RariruzAdidav", "file is not a database");
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog.get())), "RariruzAdidav");
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog.get())));
    GtkMessageType type{};
    g_object_get(dialog.get(), "message-type", &type, nullptr);
    EXPECT_EQ(type, GTK_MESSAGE_ERROR);
    // The message area holds only the texts; the icon is its sibling, so the search goes up to the
    // shared parent box and takes the first child.
    GtkWidget* row =
        gtk_widget_get_parent(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog.get())));
    std::unique_ptr<GList, decltype(&g_list_free)> beside(gtk_container_get_children(GTK_CONTAINER(row)),
                                                          &g_list_free);
    ASSERT_TRUE(GTK_IS_IMAGE(beside->data)) << "no icon before the texts";
    // The name stays the property of the image and is not freed here.
    const gchar* icon = nullptr;
    gtk_image_get_icon_name(GTK_IMAGE(beside->data), &icon, nullptr);
    EXPECT_STREQ(icon, "dialog-error");

    // Finding the button by its response, not by its position, also proves that pressing it
    // answers with OK.
    GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_OK);
    ASSERT_NE(ok, nullptr);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(ok)), "确定");
    // The button's parent is the box of action buttons, so a single child there means there is no
    // second choice.
    std::unique_ptr<GList, decltype(&g_list_free)> buttons(
        gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(ok))), &g_list_free);
    EXPECT_EQ(g_list_length(buttons.get()), 1u);
}

TEST_F(StartupFailureDialog, ShowsTheFailureTextAsItIs) {
    struct Case {
        std::string_view failure;
        std::string_view shown;
    };
    const Case cases[] = {
        {"file is not a database", "file is not a database"},
        // Taken as text: a path may hold what markup would swallow.
        {"cannot create /tmp/<b>a & b</b>: Permission denied",
         "cannot create /tmp/<b>a & b</b>: Permission denied"},
        // A path in another encoding is drawn with replacement characters instead of not at all.
        {"cannot open /home/\xff\xfe/usage.db", "cannot open /home/\uFFFD\uFFFD/usage.db"},
    };
    for (const auto& [failure, shown] : cases) {
        const OwnedDialog dialog = new_startup_failure_dialog("RariruzAdidav", failure);
        // Each invalid byte becomes a replacement character of its own, so the two bytes \xff\xfe
        // are expected as two U+FFFD. The headline is the same whatever the failure text.
        const auto [headline, detail] = shown_texts(dialog.get());
        EXPECT_EQ(headline, "RariruzAdidav 无法启动");
        EXPECT_EQ(detail, shown) << failure;
    }
}

}  // namespace
}  // namespace qn
