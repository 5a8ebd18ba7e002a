// Fills an account from the provider's API, quotas and onboarding; a given base address is checked first.
#include "core/records/account_creation.hpp"

#include "core/catalog/base_url_check.hpp"
#include "core/limits/quota_limits.hpp"
#include "core/records/account_id.hpp"
#include "core/text/trim.hpp"

namespace qn {
namespace {

// Cuts after the last character that is not "/": in "/v1//" that is index 2, so the first three
// characters, "/v1", stay. Text made of slashes alone becomes empty.
std::string without_trailing_slashes(std::string_view address) {
    const auto end = address.find_last_not_of('/');
    return std::string(address.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

}  // namespace

// The checks run in the order API, id, address, and the first refusal is the one returned. The
// account is built only after all three pass, so no half-filled one gets out.
std::expected<Account, std::string> new_account(std::string_view id, const Provider& provider,
                                                const std::optional<std::string>& base_url, double margin) {
    if (!provider.api) return std::unexpected(provider.name + " 不能当 API 使用");
    const Api& api = *provider.api;
    if (auto usable = check_account_id(id); !usable) return std::unexpected(std::move(usable.error()));
    // Only a view: it looks into the provider's record or into the caller's `base_url` until the
    // account takes its own copy below.
    std::string_view address = api.base_url;
    // Presence decides, not content: a given but empty text is checked as an address and does not
    // fall back to the provider's own.
    if (base_url) {
        if (auto checked = check_base_url(api.base_url, *base_url); !checked) {
            return std::unexpected(std::move(checked.error()));
        }
        // What is kept is exactly the address that was checked, not the white space around it.
        address = trim_unicode_space(*base_url);
    }

    Account account;
    account.id = std::string(id);
    account.provider_id = provider.id;
    account.label = provider.name_zh.value_or(provider.name);
    account.base_url = without_trailing_slashes(address);
    account.enabled = true;
    account.margin = margin;
    // The margin is already worked into these limits, so changing account.margin later has no
    // effect on them until resync_account derives them again.
    account.limits = limits_from_quotas(provider.quotas, margin);
    account.added_at = UtcTime::now();
    account.anthropic_base_url = api.anthropic_base_url;
    // A substring match is enough. With the suffix set, accepts_model admits "m:free" and turns
    // down "m".
    if (api.free_model_rule && api.free_model_rule->contains(":free")) account.model_suffix = ":free";
    account.quota_headers = provider.onboarding.quota_headers;
    account.quota_api = provider.onboarding.quota_api;
    return account;
}

bool resync_account(Account& account, const Provider& provider) {
    auto limits = limits_from_quotas(provider.quotas, account.margin);
    const Onboarding& onboarding = provider.onboarding;
    // The comparison has to come before the assignments below; after them both sides would match
    // and no change would ever be reported.
    const bool unchanged = limits_equal(limits, account.limits) &&
                           account.quota_headers == onboarding.quota_headers &&
                           account.quota_api == onboarding.quota_api;
    account.limits = std::move(limits);
    account.quota_headers = onboarding.quota_headers;
    account.quota_api = onboarding.quota_api;
    return !unchanged;
}

}  // namespace qn
