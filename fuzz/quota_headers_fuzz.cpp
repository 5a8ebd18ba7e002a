// Quota headers of a successful answer. Input: the configured names on the first line (separated by ','),
// then one header a line as "name:value". A block always ends between 1 s and 24 h from now.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/gateway/quota_headers.hpp"
#include "fuzz/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto rest = qn::fuzz::as_text(data, size);
    std::vector<std::string> names;
    for (auto line = qn::fuzz::take_line(rest); !line.empty();) {
        const auto comma = line.find(',');
        names.emplace_back(line.substr(0, comma));
        line = comma == std::string_view::npos ? std::string_view{} : line.substr(comma + 1);
    }
    std::vector<std::pair<std::string, std::string>> headers;
    while (!rest.empty()) {
        const auto line = qn::fuzz::take_line(rest);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            headers.emplace_back(std::string(line), std::string());
        } else {
            headers.emplace_back(std::string(line.substr(0, colon)), std::string(line.substr(colon + 1)));
        }
    }
    const auto now = qn::UtcTime::from_unix_millis(1'765'000'000'000);
    const auto block = qn::parse_quota_headers(headers, names, now);
    if (block) {
        const auto ms = block->ends_at.unix_millis() - now.unix_millis();
        qn::fuzz::require(ms >= 1000 && ms <= 24 * 3600 * 1000, "a header block lasts 1 s .. 24 h");
    }
    return 0;
}
