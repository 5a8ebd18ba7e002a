// Unknown paths fall back to the single page; the type comes from the extension, else from the first bytes.
#include "desktop/assets/asset_server.hpp"

#include <array>
#include <cctype>

#include "core/text/ascii_case.hpp"
#include "core/text/percent_decode.hpp"

namespace qn {
namespace {

// Looks for the dot in the last segment only: "v1.2/app" has no extension, while "app.min.js"
// gives "js".
std::string_view extension_of(std::string_view path) {
    const auto slash = path.rfind('/');
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

// The sv literals carry their length, so signatures with NUL bytes compare in full; as a plain C
// string the icon signature would be empty and match everything.
std::string sniff_content_type(std::string_view data) {
    using namespace std::string_view_literals;
    if (data.starts_with("\x89PNG\r\n\x1a\n"sv)) return "image/png";
    if (data.starts_with("wOF2"sv)) return "font/woff2";
    if (data.starts_with("wOFF"sv)) return "font/woff";
    if (data.starts_with("\xff\xd8\xff"sv)) return "image/jpeg";
    if (data.starts_with("GIF8"sv)) return "image/gif";
    // Bytes 4 to 7 lie between the two tags and are not compared. The size check comes first
    // because substr(8, 4) throws on data shorter than 8 bytes.
    if (data.size() >= 12 && data.starts_with("RIFF"sv) && data.substr(8, 4) == "WEBP"sv) return "image/webp";
    if (data.starts_with("\0\0\1\0"sv)) return "image/x-icon";
    auto text = data;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    if (starts_with_ignoring_case(text, "<!doctype html") || starts_with_ignoring_case(text, "<html")) {
        return "text/html";
    }
    return "application/octet-stream";
}

}  // namespace

std::string normalize_asset_path(std::string_view request_path) {
    // Dropped before decoding, so only a literal trailing slash counts. "/docs/" becomes "docs",
    // and "/" ends up empty and turns into "index.html".
    if (request_path.ends_with('/')) request_path.remove_suffix(1);
    std::string path = percent_decode(request_path);
    if (path.starts_with('/')) path.erase(0, 1);
    if (path.empty()) path = "index.html";
    return path;
}

std::string asset_content_type(std::string_view requested_path, std::string_view data) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> by_extension{{
        {"html", "text/html"},
        {"js", "text/javascript"},
        {"css", "text/css"},
        {"svg", "image/svg+xml"},
        {"json", "application/json"},
    }};
    // The match is case-sensitive; "JS" or an unlisted extension such as "png" is left to the
    // signature check.
    const auto extension = extension_of(requested_path);
    for (const auto& [known, type] : by_extension) {
        if (extension == known) return std::string(type);
    }
    return sniff_content_type(data);
}

AssetResponse serve_asset(const AssetTable& table, std::string_view request_path,
                          std::string_view content_security_policy) {
    const std::string path = normalize_asset_path(request_path);
    // Tried in order, first hit wins: "about" tries "/about", "/about.html", "/about/index.html",
    // then "/index.html".
    const std::array<std::string, 4> candidates{"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                                "/index.html"};
    for (const auto& candidate : candidates) {
        auto data = table.read(candidate);
        if (!data) continue;
        // A missing entry moves on to the next candidate, but an entry that exists and cannot be
        // read ends the search with a 500.
        if (!*data)
            return {
                500, "text/plain", "failed to read the page asset " + candidate + ": " + data->error(), {}};
        // Braced initialisers run left to right, so the type is worked out before the data is
        // moved into the body.
        AssetResponse response{200, asset_content_type(path, **data), std::move(**data), {}};
        // Tested on the candidate, not the request, so a page reached by fallback also carries the
        // policy.
        if (candidate.ends_with(".html"))
            response.content_security_policy = std::string(content_security_policy);
        return response;
    }
    return {500, "text/plain", "the page /index.html is missing from the program", {}};
}

}  // namespace qn
