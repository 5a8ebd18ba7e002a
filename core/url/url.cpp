// A state machine over the input, state for state as browsers parse addresses, and the address written back.
#include "core/url/url.hpp"

#include "core/text/ascii_case.hpp"
#include "core/url/url_host.hpp"

namespace qn {
namespace {

// Turns address text into a Url and joins a Url's parts back into text. parse_url filters the
// input, then hands it byte by byte to the current state, which gathers bytes in a shared buffer,
// moves finished parts into the Url and picks the next state. A state that meets a byte belonging
// to its successor steps the index back, so the successor reads that byte again. Hosts go through
// parse_url_host; the other text parts are percent-encoded as they are stored, so href can join
// them without further escaping. The base is only read, for parts a relative reference leaves out.
constexpr int kEof = -1;

std::unexpected<std::string> fail(std::string_view text) {
    return std::unexpected(std::string(text));
}

// The comparison is case-sensitive, which is enough because the Scheme state lowers each letter
// before the scheme is stored.
bool is_special_scheme(std::string_view s) {
    return s == "ftp" || s == "file" || s == "http" || s == "https" || s == "ws" || s == "wss";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

// Control bytes, DEL and every byte of a non-ASCII UTF-8 sequence. The other sets build on this
// one, and none of them holds '%', so escapes already present in the input are not encoded a
// second time.
bool in_c0_set(unsigned char c) {
    return c < 0x20 || c > 0x7E;
}
// Not an extension of the query set: '#' is absent, because a further '#' inside a fragment is
// ordinary text, and '`' is added.
bool in_fragment_set(unsigned char c) {
    return in_c0_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
bool in_query_set(unsigned char c) {
    return in_c0_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
bool in_special_query_set(unsigned char c) {
    return in_query_set(c) || c == '\'';
}
bool in_path_set(unsigned char c) {
    return in_query_set(c) || c == '?' || c == '`' || c == '{' || c == '}';
}
// Covers the delimiters of the authority itself, so a stored name or password cannot be mistaken
// for structure when href writes it: the password in "u:p:q@" is stored as "p%3Aq".
bool in_userinfo_set(unsigned char c) {
    return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
           (c >= '[' && c <= '^') || c == '|';
}

// Works on single bytes, so a two-byte character gives two escapes: the bytes C3 A9 become
// "%C3%A9".
void append_encoded(std::string& out, unsigned char c, bool (*in_set)(unsigned char)) {
    if (in_set(c)) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out.push_back('%');
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    } else {
        out.push_back(static_cast<char>(c));
    }
}

// Takes an int so that kEof can be tested like any byte; it is neither a letter nor a digit.
bool is_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}
// Looks ahead in unread input, so the two characters must also end a segment: "C|/x" and "C:"
// match, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
    return s.size() >= 2 && is_windows_drive_letter(s.substr(0, 2)) &&
           (s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#');
}

// The escaped spellings count as dots too; otherwise "%2e%2e" would remain in the path as an
// ordinary segment although it means "..".
bool is_single_dot(std::string_view s) {
    return s == "." || equals_ignoring_ascii_case(s, "%2e");
}
bool is_double_dot(std::string_view s) {
    return s == ".." || equals_ignoring_ascii_case(s, ".%2e") || equals_ignoring_ascii_case(s, "%2e.") ||
           equals_ignoring_ascii_case(s, "%2e%2e");
}

void shorten_path(Url& url) {
    if (url.scheme == "file" && url.path.size() == 1 && is_normalized_windows_drive_letter(url.path[0]))
        return;
    if (!url.path.empty()) url.path.pop_back();
}

std::string_view strip_c0_and_space(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
    return s;
}

// Where parse_url stands in the address. Query and Fragment write through the Url's optionals, and
// OpaquePath writes to the path's first element, so whoever switches to one of them must first set
// that part to an empty string.
enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

}  // namespace

bool Url::is_special() const {
    return is_special_scheme(scheme);
}

std::string Url::href() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out.append(1, ':').append(password);
            out += "@";
        }
        out += host->text;
        if (port) out.append(1, ':').append(std::to_string(*port));
    }
    if (opaque_path) {
        out += path.empty() ? std::string() : path[0];
    } else {
        if (!host && path.size() > 1 && path[0].empty()) out += "/.";
        // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict on `"/" + segment`.
        for (const auto& segment : path) out.append(1, '/').append(segment);
    }
    if (query) out.append(1, '?').append(*query);
    if (fragment) out.append(1, '#').append(*fragment);
    return out;
}

// Any failure returns at once, so a partly filled Url never reaches the caller. `base` may be
// null; a reference without its own scheme then fails.
std::expected<Url, std::string> parse_url(std::string_view raw, const Url* base) {
    if (raw.size() > 0xFFFFFFFFu) return fail("URLs more than 4 GB are not supported");
    std::string input;
    // Trimming affects only the ends, but tabs and line breaks are dropped everywhere, even inside
    // the scheme or host. Filtering first means that all later index arithmetic and lookahead see
    // the text without them.
    for (const char c : strip_c0_and_space(raw)) {
        if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);
    }
    // The index is signed because stepping back from the first byte, or restarting, sets it to -1
    // until the loop's increment.
    const auto n = static_cast<std::ptrdiff_t>(input.size());
    const auto at = [&](std::ptrdiff_t i) -> int {
        // The cast keeps bytes from 0x80 up positive, so none of them can equal kEof. Lookahead
        // past the end also gives kEof.
        return i >= 0 && i < n ? static_cast<unsigned char>(input[static_cast<std::size_t>(i)]) : kEof;
    };
    const auto rest = [&](std::ptrdiff_t i) {
        return std::string_view(input).substr(static_cast<std::size_t>(i));
    };

    Url url;
    State state = State::SchemeStart;
    std::string buffer;
    bool at_sign_seen = false;
    bool inside_brackets = false;
    bool password_token_seen = false;

    // Runs once more at i == n, so that each state sees kEof and can finish its part. A state that
    // steps back at kEof hands it on to the next state in the same way.
    for (std::ptrdiff_t i = 0; i <= n; ++i) {
        const int c = at(i);
        // Worked out before the state runs, so it is still false in the step that first sets the
        // scheme. Relative therefore asks the Url again after copying the base's scheme.
        const bool special = url.is_special();
        const bool ends_authority = c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\');
        switch (state) {
            case State::SchemeStart:
                if (is_alpha(c)) {
                    buffer.push_back(ascii_lower(static_cast<char>(c)));
                    state = State::Scheme;
                } else {
                    state = State::NoScheme;
                    --i;
                }
                break;
            case State::Scheme:
                if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
                    buffer.push_back(ascii_lower(static_cast<char>(c)));
                } else if (c == ':') {
                    url.scheme = std::move(buffer);
                    // A moved-from string has an unspecified value, so it is cleared before the
                    // next state gathers into it.
                    buffer.clear();
                    if (url.scheme == "file") {
                        state = State::File;
                    } else if (url.is_special() && base && base->scheme == url.scheme) {
                        state = State::SpecialRelativeOrAuthority;
                    } else if (url.is_special()) {
                        state = State::SpecialAuthoritySlashes;
                    } else if (at(i + 1) == '/') {
                        state = State::PathOrAuthority;
                        ++i;
                    } else {
                        url.opaque_path = true;
                        url.path = {""};
                        state = State::OpaquePath;
                    }
                } else {
                    // What looked like a scheme was not one, as in "page/a:b". Reading restarts at
                    // the first byte, since the increment turns -1 into 0.
                    buffer.clear();
                    state = State::NoScheme;
                    i = -1;
                }
                break;
            case State::NoScheme:
                if (!base) return fail("relative URL without a base");
                // An opaque path has no segments to resolve against, so only a fragment can be
                // applied to such a base. The '#' is consumed here, which is why this branch does
                // not step back.
                if (base->opaque_path && c != '#') return fail("relative URL with a cannot-be-a-base base");
                if (base->opaque_path) {
                    url.scheme = base->scheme;
                    url.opaque_path = true;
                    url.path = base->path;
                    url.query = base->query;
                    url.fragment = "";
                    state = State::Fragment;
                } else {
                    state = base->scheme != "file" ? State::Relative : State::File;
                    --i;
                }
                break;
            case State::SpecialRelativeOrAuthority:
                if (c == '/' && at(i + 1) == '/') {
                    state = State::SpecialAuthorityIgnoreSlashes;
                    ++i;
                } else {
                    state = State::Relative;
                    --i;
                }
                break;
            case State::PathOrAuthority:
                if (c == '/') {
                    state = State::Authority;
                } else {
                    state = State::Path;
                    --i;
                }
                break;
            // Both ways into this state have checked that `base` is set, so it is used here
            // without a test.
            case State::Relative:
                url.scheme = base->scheme;
                if (c == '/' || (url.is_special() && c == '\\')) {
                    state = State::RelativeSlash;
                } else {
                    // At the end of input these copies are the whole result: an empty reference
                    // gives the base without its fragment.
                    url.username = base->username;
                    url.password = base->password;
                    url.host = base->host;
                    url.port = base->port;
                    url.path = base->path;
                    url.query = base->query;
                    if (c == '?') {
                        url.query = "";
                        state = State::Query;
                    } else if (c == '#') {
                        url.fragment = "";
                        state = State::Fragment;
                    } else if (c != kEof) {
                        url.query.reset();
                        shorten_path(url);
                        state = State::Path;
                        --i;
                    }
                }
                break;
            case State::RelativeSlash:
                if (special && (c == '/' || c == '\\')) {
                    state = State::SpecialAuthorityIgnoreSlashes;
                } else if (c == '/') {
                    state = State::Authority;
                } else {
                    url.username = base->username;
                    url.password = base->password;
                    url.host = base->host;
                    url.port = base->port;
                    state = State::Path;
                    --i;
                }
                break;
            case State::SpecialAuthoritySlashes:
                state = State::SpecialAuthorityIgnoreSlashes;
                if (c == '/' && at(i + 1) == '/') {
                    ++i;
                } else {
                    --i;
                }
                break;
            case State::SpecialAuthorityIgnoreSlashes:
                if (c != '/' && c != '\\') {
                    state = State::Authority;
                    --i;
                }
                break;
            case State::Authority:
                if (c == '@') {
                    // An earlier '@' turned out to be part of the credentials, so it is restored
                    // in escaped form: "a@b@h" gives the user name "a%40b" and the host "h".
                    if (at_sign_seen) buffer.insert(0, "%40");
                    at_sign_seen = true;
                    for (const char b : buffer) {
                        // Only the first ':' separates name from password. The flag outlives the
                        // buffer, so text after a second '@' still goes to the password.
                        if (b == ':' && !password_token_seen) {
                            password_token_seen = true;
                            continue;
                        }
                        append_encoded(password_token_seen ? url.password : url.username,
                                       static_cast<unsigned char>(b), in_userinfo_set);
                    }
                    buffer.clear();
                } else if (ends_authority) {
                    if (at_sign_seen && buffer.empty()) return fail("empty host");
                    // What follows the last '@' is host and port, so it is read again by Host. For
                    // "h:80/" the buffer holds four bytes; going back five, plus the loop's
                    // increment, lands on 'h'.
                    i -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                    buffer.clear();
                    state = State::Host;
                } else {
                    buffer.push_back(static_cast<char>(c));
                }
                break;
            case State::Host:
                // Colons inside brackets belong to an IPv6 address: in "[::1]:8080" only the last
                // one starts the port.
                if (c == ':' && !inside_brackets) {
                    if (buffer.empty()) return fail("empty host");
                    auto host = parse_url_host(buffer, special);
                    if (!host) return std::unexpected(host.error());
                    url.host = std::move(*host);
                    buffer.clear();
                    state = State::Port;
                } else if (ends_authority) {
                    --i;
                    if (special && buffer.empty()) return fail("empty host");
                    auto host = parse_url_host(buffer, special);
                    if (!host) return std::unexpected(host.error());
                    url.host = std::move(*host);
                    buffer.clear();
                    state = State::PathStart;
                } else {
                    if (c == '[') inside_brackets = true;
                    if (c == ']') inside_brackets = false;
                    buffer.push_back(static_cast<char>(c));
                }
                break;
            case State::Port:
                if (is_digit(c)) {
                    buffer.push_back(static_cast<char>(c));
                } else if (ends_authority) {
                    if (!buffer.empty()) {
                        unsigned long port = 0;
                        for (const char d : buffer) {
                            port = port * 10 + static_cast<unsigned long>(d - '0');
                            // Checked after each digit, so a long run of digits is refused before
                            // the number can overflow.
                            if (port > 65535) return fail("invalid port number");
                        }
                        if (default_port(url.scheme) == port) {
                            url.port.reset();
                        } else {
                            url.port = static_cast<std::uint16_t>(port);
                        }
                        buffer.clear();
                    }
                    state = State::PathStart;
                    --i;
                } else {
                    return fail("invalid port number");
                }
                break;
            case State::File:
                url.scheme = "file";
                url.host = UrlHost{UrlHost::Kind::empty, ""};
                if (c == '/' || c == '\\') {
                    state = State::FileSlash;
                } else if (base && base->scheme == "file") {
                    url.host = base->host;
                    url.path = base->path;
                    url.query = base->query;
                    if (c == '?') {
                        url.query = "";
                        state = State::Query;
                    } else if (c == '#') {
                        url.fragment = "";
                        state = State::Fragment;
                    } else if (c != kEof) {
                        url.query.reset();
                        if (!starts_with_windows_drive_letter(rest(i))) {
                            shorten_path(url);
                        } else {
                            url.path.clear();
                        }
                        state = State::Path;
                        --i;
                    }
                } else {
                    state = State::Path;
                    --i;
                }
                break;
            case State::FileSlash:
                if (c == '/' || c == '\\') {
                    state = State::FileHost;
                } else {
                    if (base && base->scheme == "file") {
                        url.host = base->host;
                        if (!starts_with_windows_drive_letter(rest(i)) && !base->path.empty() &&
                            is_normalized_windows_drive_letter(base->path[0])) {
                            url.path.push_back(base->path[0]);
                        }
                    }
                    state = State::Path;
                    --i;
                }
                break;
            case State::FileHost:
                if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --i;
                    if (is_windows_drive_letter(buffer)) {
                        state = State::Path;  // the buffer is the path's first segment
                    } else if (buffer.empty()) {
                        url.host = UrlHost{UrlHost::Kind::empty, ""};
                        state = State::PathStart;
                    } else {
                        auto host = parse_url_host(buffer, true);
                        if (!host) return std::unexpected(host.error());
                        url.host =
                            host->text == "localhost" ? UrlHost{UrlHost::Kind::empty, ""} : std::move(*host);
                        buffer.clear();
                        state = State::PathStart;
                    }
                } else {
                    buffer.push_back(static_cast<char>(c));
                }
                break;
            case State::PathStart:
                if (special) {
                    state = State::Path;
                    if (c != '/' && c != '\\') --i;
                } else if (c == '?') {
                    url.query = "";
                    state = State::Query;
                } else if (c == '#') {
                    url.fragment = "";
                    state = State::Fragment;
                } else if (c != kEof) {
                    state = State::Path;
                    if (c != '/') --i;
                }
                break;
            case State::Path:
                if (c == kEof || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
                    const bool slash = c == '/' || (special && c == '\\');
                    if (is_double_dot(buffer)) {
                        shorten_path(url);
                        // A dot segment at the end leaves a trailing slash: "/a/b/.." becomes
                        // "/a/". When a slash follows, the next segment supplies what comes after
                        // it, so nothing is added.
                        if (!slash) url.path.emplace_back();
                    } else if (is_single_dot(buffer)) {
                        if (!slash) url.path.emplace_back();
                    } else {
                        // Only the first segment of a file path can be a drive, and "C|" is stored
                        // as "C:" so that shorten_path recognises it.
                        if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer))
                            buffer[1] = ':';
                        url.path.push_back(buffer);
                    }
                    buffer.clear();
                    if (c == '?') {
                        url.query = "";
                        state = State::Query;
                    } else if (c == '#') {
                        url.fragment = "";
                        state = State::Fragment;
                    }
                } else {
                    append_encoded(buffer, static_cast<unsigned char>(c), in_path_set);
                }
                break;
            case State::OpaquePath:
                if (c == '?') {
                    url.query = "";
                    state = State::Query;
                } else if (c == '#') {
                    url.fragment = "";
                    state = State::Fragment;
                } else if (c != kEof) {
                    // Only the smallest set applies, so spaces and quotes inside "mailto:a b" stay
                    // as written.
                    append_encoded(url.path[0], static_cast<unsigned char>(c), in_c0_set);
                }
                break;
            case State::Query:
                if (c == '#' || c == kEof) {
                    // The raw query is encoded once its end is known. An apostrophe is escaped for
                    // special schemes only: "it's" becomes "it%27s" under http and stays unchanged
                    // under foo.
                    for (const char b : buffer) {
                        append_encoded(*url.query, static_cast<unsigned char>(b),
                                       special ? in_special_query_set : in_query_set);
                    }
                    buffer.clear();
                    if (c == '#') {
                        url.fragment = "";
                        state = State::Fragment;
                    }
                } else {
                    buffer.push_back(static_cast<char>(c));
                }
                break;
            case State::Fragment:
                // No byte ends a fragment, so this state lasts until the end of input.
                if (c != kEof) append_encoded(*url.fragment, static_cast<unsigned char>(c), in_fragment_set);
                break;
        }
    }
    return url;
}

}  // namespace qn
