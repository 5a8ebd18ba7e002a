// The providers' quota reply parsers: the first byte picks the provider, the rest is the reply. A parsed
// reply always has lines, and every line can be written as JSON and formatted for a message.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json/outside_json.hpp"
#include "core/quota/quota_check_json.hpp"
#include "core/quota/quota_format.hpp"
#include "core/quota/quota_parsers.hpp"
#include "fuzz/fuzz_input.hpp"

namespace {

constexpr std::array<std::string_view, 7> providers{
    "dahl", "synap", "openrouter", "bazaarlink", "zerolimitai", "pollinations", "vercel-ai-gateway"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto parser = qn::quota_parser_for(providers[data[0] % providers.size()]);
    qn::fuzz::require(parser != nullptr, "every listed provider has a parser");
    const auto reply = qn::parse_outside_json(qn::fuzz::as_text(data + 1, size - 1));
    if (!reply) {
        return 0;
    }
    const auto now = qn::UtcTime::from_unix_millis(1'765'000'000'000);
    const auto items = parser(*reply, now);
    if (!items) {
        return 0;
    }
    qn::fuzz::require(!items->empty(), "a parsed reply has lines");
    std::string out;
    for (const auto& item : *items) {
        out.clear();
        qn::write_quota_item(out, item);
        qn::fuzz::require(nlohmann::json::accept(out), "a written quota line is JSON");
        (void)qn::format_number(item.left);
        (void)qn::unit_suffix(item.unit);
    }
    return 0;
}
