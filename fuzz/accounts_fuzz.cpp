// The accounts file reader: any text either fails with a message or gives accounts that survive a write
// and a second read unchanged.
#include <cstddef>
#include <cstdint>

#include "core/records/account_json.hpp"
#include "core/records/accounts_store.hpp"
#include "fuzz/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto accounts = qn::read_account_list(qn::fuzz::as_text(data, size));
    if (!accounts) {
        return 0;
    }
    const auto text = qn::accounts_file_text(*accounts);
    const auto again = qn::read_account_list(text);
    qn::fuzz::require(again.has_value(), "the written accounts file reads back");
    qn::fuzz::require(*again == *accounts, "the accounts read back are the ones written");
    return 0;
}
