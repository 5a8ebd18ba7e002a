// The streamed answer's "data:" lines and the usage gathered from them. The first byte picks where the
// stream is cut in two chunks; for a stream of ASCII bytes the cut changes nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/gateway/usage_capture.hpp"
#include "core/text/utf8_lossy.hpp"
#include "fuzz/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto stream = qn::fuzz::as_text(data + 1, size - 1);
    const std::size_t cut = stream.empty() ? 0 : data[0] % (stream.size() + 1);

    qn::StreamUsageScanner whole;
    whole.feed(stream);
    qn::StreamUsageScanner split;
    split.feed(stream.substr(0, cut));
    split.feed(stream.substr(cut));
    const auto whole_usage = whole.result(7);
    const auto split_usage = split.result(7);

    const bool ascii = std::all_of(stream.begin(), stream.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        qn::fuzz::require(whole_usage == split_usage, "where an ASCII stream is cut changes no count");
        qn::fuzz::require(whole.usage_seen() == split.usage_seen(),
                          "where an ASCII stream is cut changes no report");
    }
    if (!whole.usage_seen()) {
        qn::fuzz::require(whole_usage.prompt == 7, "without a report the prompt is the estimate");
    }
    (void)qn::utf8_lossy(stream);
    return 0;
}
