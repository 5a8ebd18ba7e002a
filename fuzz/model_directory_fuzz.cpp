// The model directory parser on any outside JSON document.
#include <cstddef>
#include <cstdint>

#include "core/json/outside_json.hpp"
#include "core/records/model_directory.hpp"
#include "fuzz/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto document = qn::parse_outside_json(qn::fuzz::as_text(data, size));
    if (!document) {
        return 0;
    }
    const auto entries = qn::parse_model_directory(*document);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        qn::fuzz::require(!entries[i].offers.empty(), "every entry has an offer");
        // Equal neighbours are allowed: qualities 3, 3, 1 pass, while 1, 3 abort at i = 1. The
        // first entry has no predecessor, hence the test for 0.
        qn::fuzz::require(i == 0 || !(entries[i - 1].quality < entries[i].quality), "highest quality first");
    }
    return 0;
}
