// libsecret calls over the generic-password schema, GLib's errors sorted into the store's three kinds.
#include "desktop/credentials/secret_service_store.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <string>
#include <utility>

namespace qn {
namespace {

// Lookups must not insist on our schema name: entries written by other tools carry no such attribute.
const SecretSchema generic_schema = {
    "org.freedesktop.Secret.Generic",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ItemListFree {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};

using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

// Receives a GError from a libsecret call and frees it whatever happens.
class ErrorSlot {
public:
    GError** out() { return &raw_; }
    ErrorPtr take() { return ErrorPtr(std::exchange(raw_, nullptr)); }
    ~ErrorSlot() {
        if (raw_ != nullptr) g_error_free(raw_);
    }

private:
    GError* raw_ = nullptr;
};

CredentialError to_credential_error(const GError* error) {
    std::string message = error->message != nullptr ? error->message : "unknown error";
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_NO_SUCH_OBJECT) {
        return {CredentialError::Kind::not_found, std::move(message)};
    }
    bool unreachable = error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
                       (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED);
    return {unreachable ? CredentialError::Kind::unavailable : CredentialError::Kind::failure,
            std::move(message)};
}

// Attribute values are C strings: a name with a NUL byte would silently address another entry.
std::expected<AttributesPtr, CredentialError> attributes_for(std::string_view service,
                                                             std::string_view user) {
    if (service.find('\0') != std::string_view::npos || user.find('\0') != std::string_view::npos) {
        return std::unexpected(CredentialError{CredentialError::Kind::failure, "names may not contain NUL"});
    }
    AttributesPtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(table.get(), g_strdup("service"), g_strndup(service.data(), service.size()));
    g_hash_table_insert(table.get(), g_strdup("username"), g_strndup(user.data(), user.size()));
    return table;
}

// The Secret Service replaces an entry only when all attributes agree, and entries written by other tools
// lack our schema attribute. Once ours is written, such look-alikes are removed, so that one entry answers
// for the user and a read cannot return an older secret. Failures here leave an extra entry, nothing worse.
void remove_foreign_entries(GHashTable* attributes) {
    ErrorSlot error;
    ItemListPtr items(secret_service_search_sync(nullptr, &generic_schema, attributes, SECRET_SEARCH_ALL,
                                                 nullptr, error.out()));
    for (GList* node = items.get(); node != nullptr; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        AttributesPtr item_attributes(secret_item_get_attributes(item));
        auto* schema = static_cast<const char*>(g_hash_table_lookup(item_attributes.get(), "xdg:schema"));
        if (schema != nullptr && std::string_view(schema) == generic_schema.name) continue;
        ErrorSlot ignored;
        secret_item_delete_sync(item, nullptr, ignored.out());
    }
}

}  // namespace

std::expected<void, CredentialError> SecretServiceStore::write(std::string_view service,
                                                               std::string_view user,
                                                               std::string_view secret) {
    auto attributes = attributes_for(service, user);
    if (!attributes) return std::unexpected(attributes.error());
    std::string label = std::string(user) + "." + std::string(service);
    // libsecret copies the bytes into its own memory, which it wipes when released.
    ValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    ErrorSlot error;
    gboolean stored =
        secret_password_storev_binary_sync(&generic_schema, attributes->get(), SECRET_COLLECTION_DEFAULT,
                                           label.c_str(), value.get(), nullptr, error.out());
    if (auto failure = error.take()) return std::unexpected(to_credential_error(failure.get()));
    if (!stored)
        return std::unexpected(CredentialError{CredentialError::Kind::failure, "the entry was not stored"});
    remove_foreign_entries(attributes->get());
    return {};
}

std::expected<std::string, CredentialError> SecretServiceStore::read(std::string_view service,
                                                                     std::string_view user) {
    auto attributes = attributes_for(service, user);
    if (!attributes) return std::unexpected(attributes.error());
    // No SECRET_SEARCH_UNLOCK: the gateway reads keys on every request and must never raise a prompt.
    ErrorSlot error;
    ItemListPtr items(secret_service_search_sync(nullptr, &generic_schema, attributes->get(),
                                                 SECRET_SEARCH_LOAD_SECRETS, nullptr, error.out()));
    if (auto failure = error.take()) return std::unexpected(to_credential_error(failure.get()));
    if (!items)
        return std::unexpected(CredentialError{CredentialError::Kind::not_found, "no matching entry"});
    auto* item = static_cast<SecretItem*>(items->data);
    ValuePtr value(secret_item_get_secret(item));
    if (!value)
        return std::unexpected(CredentialError{CredentialError::Kind::unavailable, "the keyring is locked"});
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return std::string(bytes, length);
}

std::expected<void, CredentialError> SecretServiceStore::erase(std::string_view service,
                                                               std::string_view user) {
    auto attributes = attributes_for(service, user);
    if (!attributes) return std::unexpected(attributes.error());
    ErrorSlot error;
    gboolean removed = secret_password_clearv_sync(&generic_schema, attributes->get(), nullptr, error.out());
    if (auto failure = error.take()) return std::unexpected(to_credential_error(failure.get()));
    if (!removed)
        return std::unexpected(CredentialError{CredentialError::Kind::not_found, "no matching entry"});
    return {};
}

}  // namespace qn
