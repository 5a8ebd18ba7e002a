// D-Bus signal subscriptions to the Secret Service, served by a main loop on a thread of the watch's own.
#include "desktop/credentials/secret_service_watch.hpp"

#include <gio/gio.h>

#include <array>
#include <thread>
#include <utility>

#include "core/runtime/thread_name.hpp"

namespace qn {

namespace {

// The bus name of the Secret Service (not the service name under which this program keeps its entries).
constexpr const char* secret_service_bus_name = "org.freedesktop.secrets";

class SecretServiceWatch final : public ChangeWatch {
public:
    SecretServiceWatch(GDBusConnection* connection, std::function<void()> on_change)
        : connection_(connection),
          on_change_(std::move(on_change)),
          context_(g_main_context_new()),
          loop_(g_main_loop_new(context_, FALSE)) {
        // Callbacks run in the main context that is the thread's default when subscribing.
        g_main_context_push_thread_default(context_);
        subscriptions_[0] = g_dbus_connection_signal_subscribe(
            connection_, secret_service_bus_name, nullptr, nullptr, nullptr, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &SecretServiceWatch::on_signal, this, nullptr);
        subscriptions_[1] = g_dbus_connection_signal_subscribe(
            connection_, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
            "/org/freedesktop/DBus", secret_service_bus_name, G_DBUS_SIGNAL_FLAGS_NONE,
            &SecretServiceWatch::on_signal, this, nullptr);
        g_main_context_pop_thread_default(context_);
        thread_ = std::thread([this] {
            name_this_thread("qn-keys-watch");
            g_main_context_push_thread_default(context_);
            g_main_loop_run(loop_);
            g_main_context_pop_thread_default(context_);
        });
    }

    SecretServiceWatch(const SecretServiceWatch&) = delete;
    SecretServiceWatch& operator=(const SecretServiceWatch&) = delete;

    ~SecretServiceWatch() override {
        for (const guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(connection_, id);
        // Quitting from inside the loop: a quit sent before the loop runs would be lost.
        g_main_context_invoke(
            context_,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
        g_object_unref(connection_);
    }

    [[nodiscard]] bool listening() const override { return !g_dbus_connection_is_closed(connection_); }

private:
    static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                          gpointer self) {
        static_cast<SecretServiceWatch*>(self)->on_change_();
    }

    GDBusConnection* connection_;
    std::function<void()> on_change_;
    GMainContext* context_;
    GMainLoop* loop_;
    std::array<guint, 2> subscriptions_{};
    std::thread thread_;
};

}  // namespace

std::unique_ptr<ChangeWatch> start_secret_service_watch(std::function<void()> on_change) {
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (connection == nullptr) {
        if (error != nullptr) g_error_free(error);
        return nullptr;
    }
    return std::make_unique<SecretServiceWatch>(connection, std::move(on_change));
}

}  // namespace qn
