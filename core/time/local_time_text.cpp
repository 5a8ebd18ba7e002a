// localtime_r and strftime into a fixed buffer; an instant the C library cannot convert gives empty text.
#include "core/time/local_time_text.hpp"

#include <array>
#include <ctime>

namespace qn {

std::string local_time_text(UtcTime instant, const char* format) {
    const std::time_t seconds = static_cast<std::time_t>(instant.seconds.time_since_epoch().count());
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return {};
    std::array<char, 128> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), format, &local);
    return {text.data(), length};
}

}  // namespace qn
