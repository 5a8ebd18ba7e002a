// The catalog reader: any text either fails with a message or gives a catalog that survives a write and a
// second read unchanged.
#include <cstddef>
#include <cstdint>

#include "core/catalog/catalog_json.hpp"
#include "fuzz/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto catalog = qn::parse_catalog(qn::fuzz::as_text(data, size));
    if (!catalog) {
        return 0;
    }
    const auto again = qn::parse_catalog(qn::write_catalog(*catalog));
    qn::fuzz::require(again.has_value(), "the written catalog reads back");
    qn::fuzz::require(*again == *catalog, "the catalog read back is the one written");
    return 0;
}
