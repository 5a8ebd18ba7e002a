#include "desktop/command_line.hpp"

namespace qn {

CommandLine parse_command_line(std::span<const std::string_view> arguments) {
    CommandLine line;
    for (const auto argument : arguments) {
        if (argument == "--purge") {
            line.purge = true;
            break;
        }
        if (argument == "--automation") line.automation = true;
    }
    return line;
}

}  // namespace qn
