// The codings are read as curl reads them: a comma-separated list per field, names without regard to case.
#include "core/http/content_coding.hpp"

#include <curl/curl.h>

#include "core/text/ascii_case.hpp"
#include "core/text/trim.hpp"

namespace qn {

namespace {

bool curl_has(int feature) {
    // Looked up on the first call and kept, as the features of the loaded libcurl stay the same
    // while the program runs.
    static const curl_version_info_data* const info = curl_version_info(CURLVERSION_NOW);
    return (info->features & feature) != 0;
}

// An empty name counts as nothing to undo, so an empty field or a stray comma ("gzip,,br") does
// not by itself give a false result.
bool is_decoded_coding(std::string_view name) {
    const auto is = [&](std::string_view known) { return equals_ignoring_ascii_case(name, known); };
    return name.empty() || is("identity") || is("none") || is("gzip") || is("x-gzip") || is("deflate") ||
           (is("br") && curl_has(CURL_VERSION_BROTLI)) || (is("zstd") && curl_has(CURL_VERSION_ZSTD));
}

}  // namespace

bool curl_decodes_content(const HeaderMap& headers) {
    for (const auto& [name, value] : headers) {
        if (!header_name_equals(name, "Content-Encoding")) continue;
        std::string_view rest = value;
        for (;;) {
            const auto comma = rest.find(',');
            // Without a comma, npos makes substr take all that is left. "gzip, utf-8" passes
            // "gzip", then fails on "utf-8", and that one name settles the answer for all fields.
            if (!is_decoded_coding(trim_blanks(rest.substr(0, comma)))) return false;
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    return true;
}

}  // namespace qn
