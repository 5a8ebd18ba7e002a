// How commands word the failures of the layers below them in their replies.
#pragma once

#include <string>

#include "core/http/http_types.hpp"
#include "core/json/json_error.hpp"
#include "desktop/io_error_text.hpp"

namespace qn {

// The texts commands reply for failures of the layers below them. io_error_text (file and socket errors,
// with " (os error N)") lives beside the platform code.

// A failure of the URL opener: its own message.
std::string opener_error_text(std::string message);

// A JSON reading error: the reader's message with its line and column.
std::string json_error_text(const JsonError& error);

// A core operation's error (ledger, accounts file, catalog): its message as it stands.
std::string core_error_text(std::string message);

// A transport failure of the HTTP client: its one-line description.
std::string http_error_text(const HttpError& error);

}  // namespace qn
