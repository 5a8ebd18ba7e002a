// The settings file is rewritten from a copy under its own lock; the gateway gets the key once it is saved.
#include "desktop/commands/settings_commands.hpp"

#include "core/http/header_map.hpp"
#include "core/text/trim.hpp"
#include "desktop/app/gateway_control.hpp"
#include "desktop/settings/api_key.hpp"

namespace qn {

CommandResult set_api_key(AppState& state, const std::optional<std::string>& key) {
    std::string chosen;
    if (key) chosen = std::string(trim_unicode_space(*key));
    if (chosen.empty()) chosen = generate_api_key();
    if (chosen.size() < min_local_key_bytes) return std::unexpected(std::string("API Key 至少 8 个字符"));
    // The gateway reads a key only from a header of visible ASCII: any other character would make a key
    // that no client could ever present.
    if (!is_visible_ascii_value(chosen))
        return std::unexpected(std::string("API Key 只能包含英文字母、数字、符号和空格"));

    {
        std::scoped_lock file_lock(state.settings_file_lock);
        Settings copy;
        {
            std::scoped_lock lock(state.settings_lock);
            copy = state.settings;
        }
        copy.api_key = chosen;
        if (auto saved = save_settings(copy, state.settings_path()); !saved)
            return std::unexpected(saved.error());
        std::scoped_lock lock(state.settings_lock);
        state.settings.api_key = chosen;
    }
    state.gateway->set_local_key(chosen);
    return gateway_info_json(gateway_info(state));
}

}  // namespace qn
