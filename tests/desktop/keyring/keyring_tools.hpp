// Keyring test helpers: running a fixed shell command, and locking and unlocking the throw-away keyring.
#pragma once

#include <gio/gio.h>
#include <stdio.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace qn::test {

struct CommandResult {
    int status = -1;
    std::string output;
};

// Runs a fixed command line through the shell (test-only: every argument is a constant of the test), with
// `input` on its standard input when given, else collecting its standard output.
inline CommandResult run_command(const std::string& command, std::string_view input = {}) {
    CommandResult result;
    if (input.empty()) {
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return result;
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
        result.status = ::pclose(pipe);
    } else {
        FILE* pipe = ::popen(command.c_str(), "w");
        if (pipe == nullptr) return result;
        std::fwrite(input.data(), 1, input.size(), pipe);
        result.status = ::pclose(pipe);
    }
    return result;
}

// The keyring with_keyring unlocks: the default collection of the throw-away gnome-keyring.
inline constexpr std::string_view login_collection = "/org/freedesktop/secrets/collection/login";

// Locks the login keyring as a keyring manager would, through the Secret Service's own method.
inline bool lock_login_keyring() {
    const auto result = run_command(
        "gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
        "--method org.freedesktop.Secret.Service.Lock \"['" +
        std::string(login_collection) + "']\" 2>&1");
    return result.status == 0;
}

// Unlocks the login keyring again with the password with_keyring gave it (QN_KEYRING_PASSWORD), through
// gnome-keyring's own interface, which raises no prompt. The master password goes over a "plain" session
// opened on the same connection.
inline bool unlock_login_keyring() {
    const char* password = std::getenv("QN_KEYRING_PASSWORD");
    if (password == nullptr) return false;
    auto unref = [](gpointer object) {
        if (object != nullptr) g_object_unref(object);
    };
    std::unique_ptr<GDBusConnection, decltype(unref)> bus(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr), unref);
    if (!bus) return false;
    auto call = [&](const char* interface, const char* method, GVariant* arguments,
                    const GVariantType* reply) {
        return std::unique_ptr<GVariant, decltype(&g_variant_unref)>(
            g_dbus_connection_call_sync(bus.get(), "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                        interface, method, arguments, reply, G_DBUS_CALL_FLAGS_NONE, -1,
                                        nullptr, nullptr),
            &g_variant_unref);
    };
    auto opened = call("org.freedesktop.Secret.Service", "OpenSession",
                       g_variant_new("(sv)", "plain", g_variant_new_string("")), G_VARIANT_TYPE("(vo)"));
    if (!opened) return false;
    const char* session = nullptr;
    GVariant* output = nullptr;
    g_variant_get(opened.get(), "(v&o)", &output, &session);
    g_variant_unref(output);
    const char no_parameters = 0;
    GVariant* master = g_variant_new(
        "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, &no_parameters, 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password, std::char_traits<char>::length(password), 1),
        "text/plain");
    const std::string collection(login_collection);
    auto unlocked =
        call("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
             g_variant_new("(o@(oayays))", collection.c_str(), master), nullptr);
    return unlocked != nullptr;
}

}  // namespace qn::test
