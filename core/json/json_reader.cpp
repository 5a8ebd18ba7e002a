// Scans the text byte by byte: strict UTF-8 and escapes, number literals by kind, error texts with positions.
#include "core/json/json_reader.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "core/text/percent_decode.hpp"
#include "core/text/utf8_lossy.hpp"

namespace qn {
namespace {

// The four bytes JSON allows between tokens; form feed and vertical tab are not among them.
bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Appends one code point as one to four bytes. U+00E9 takes the second branch: 0xC0 | 3 gives C3
// and 0x80 | 0x29 gives A9. No check for surrogates is made here, so scan_string rejects or joins
// them first.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// How error texts quote a string found: in double quotes, with quotes, backslashes and control characters
// escaped.
std::string describe_string(std::string_view s) {
    std::string out = "string \"";
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // The cast matters where char is signed: without it each byte of a multi-byte
                // character would be negative, count as below 0x20 and be escaped instead of
                // copied.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    static constexpr char hex[] = "0123456789abcdef";
                    const auto b = static_cast<unsigned char>(c);
                    out += "\\u{";
                    if (b >= 0x10) {
                        out += hex[b >> 4];
                    }
                    out += hex[b & 0xF];
                    out += '}';
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

// For a value of the wrong JSON kind; invalid_value_message is for a number of the right kind that
// lies outside the accepted range.
std::string invalid_type_message(std::string_view found, std::string_view expected) {
    std::string m = "invalid type: ";
    m += found;
    m += ", expected ";
    m += expected;
    return m;
}

std::string invalid_value_message(std::string_view found, std::string_view expected) {
    std::string m = "invalid value: ";
    m += found;
    m += ", expected ";
    m += expected;
    return m;
}

}  // namespace

// The text is not checked here; faults show up as the read calls reach them. max_depth is the
// number of containers that may be open at once, enforced by enter_container.
JsonReader::JsonReader(std::string_view text, std::size_t max_depth) : text_(text), max_depth_(max_depth) {}

JsonReader::Position JsonReader::position_of(std::size_t offset) const {
    // Callers pass pos_ + 1 to name an unread byte, which at the end of the text is one too far.
    offset = std::min(offset, text_.size());
    Position p{1, 0};
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text_[i] == '\n') {
            ++p.line;
            line_start = i + 1;
        }
    }
    p.column = offset - line_start;
    return p;
}

JsonError JsonReader::error_at_offset(std::string message, std::size_t offset) const {
    const Position p = position_of(offset);
    return JsonError{std::move(message), p.line, p.column};
}

// Places the error at the last byte consumed. Code that has already stepped over the offending
// byte uses this one; code that only peeked at it uses error_at_next.
JsonError JsonReader::error(std::string message) const {
    return error_at_offset(std::move(message), pos_);
}

// Places the error at the next byte that is not white space, without consuming it. At the end of
// the text the position is clamped to the text's length.
JsonError JsonReader::error_at_next(std::string message) {
    (void)peek_byte();  // only to pass the white space; which byte follows does not matter here
    return error_at_offset(std::move(message), pos_ + 1);
}

// Places the error at the closing quotation mark of the key that next_key read last. Reading a
// nested object overwrites key_end_, so an error about an outer key has to be made before its
// value is read.
JsonError JsonReader::error_at_key(std::string message) const {
    return error_at_offset(std::move(message), key_end_);
}

// Skips white space for good but leaves the byte it returns unread. After it, pos_ is at that byte
// or at the end, which the callers that then index text_[pos_] rely on.
std::optional<char> JsonReader::peek_byte() {
    while (pos_ < text_.size() && is_white_space(text_[pos_])) {
        ++pos_;
    }
    if (pos_ == text_.size()) {
        return std::nullopt;
    }
    return text_[pos_];
}

// Decides by the first byte alone, so "nope" counts as null and "-" as a number. The scan that
// follows must still check the rest.
JsonReader::Kind JsonReader::peek_kind() {
    const auto c = peek_byte();
    if (!c) {
        return Kind::end;
    }
    switch (*c) {
        case 'n': return Kind::null;
        case 't':
        case 'f': return Kind::boolean;
        case '"': return Kind::string;
        case '[': return Kind::array;
        case '{': return Kind::object;
        default: return (*c == '-' || is_digit(*c)) ? Kind::number : Kind::invalid;
    }
}

// Builds the error for a value that is not what the caller wanted. A scalar is consumed first, so
// that the text can name it and the position falls on its last byte; if it turns out malformed,
// its syntax error is returned instead. For " true" with a string expected, the column is 5.
JsonError JsonReader::invalid_type(std::string_view expected) {
    switch (peek_kind()) {
        case Kind::null:
            if (auto s = expect_literal("null"); !s) {
                return s.error();
            }
            return error(invalid_type_message("null", expected));
        case Kind::boolean: {
            const bool value = text_[pos_] == 't';
            if (auto s = expect_literal(value ? "true" : "false"); !s) {
                return s.error();
            }
            return error(invalid_type_message(value ? "boolean `true`" : "boolean `false`", expected));
        }
        case Kind::number: {
            auto n = scan_number();
            if (!n) {
                return n.error();
            }
            return error(invalid_type_message(n->describe(), expected));
        }
        case Kind::string: {
            std::string s;
            if (auto st = scan_string(&s); !st) {
                return st.error();
            }
            return error(invalid_type_message(describe_string(s), expected));
        }
        // Containers are not read through: the error names the opening bracket.
        case Kind::array: return error_at_next(invalid_type_message("sequence", expected));
        case Kind::object: return error_at_next(invalid_type_message("map", expected));
        case Kind::end: return error_at_next("EOF while parsing a value");
        case Kind::invalid: break;
    }
    return error_at_next("expected value");
}

// Must start at the word's first byte, with white space already skipped. In "nulx" the first three
// bytes are consumed and the error names column 4. What follows the word is not looked at, so the
// "x" of "nullx" is left for the next call to reject.
JsonStatus JsonReader::expect_literal(std::string_view word) {
    for (char c : word) {
        if (pos_ == text_.size()) {
            return std::unexpected(error("EOF while parsing a value"));
        }
        if (text_[pos_] != c) {
            return std::unexpected(error_at_offset("expected ident", pos_ + 1));
        }
        ++pos_;
    }
    return {};
}

JsonResult<std::string> JsonReader::read_string(std::string_view expected) {
    if (peek_kind() != Kind::string) {
        // invalid_type returns an error whatever it finds, so end of input and stray bytes are
        // reported through it too.
        return std::unexpected(invalid_type(expected));
    }
    std::string out;
    if (auto s = scan_string(&out); !s) {
        return std::unexpected(s.error());
    }
    return out;
}

JsonResult<bool> JsonReader::read_bool(std::string_view expected) {
    if (peek_kind() != Kind::boolean) {
        return std::unexpected(invalid_type(expected));
    }
    // peek_kind has moved pos_ to the first letter, and 't' or 'f' settles which word must follow.
    const bool value = text_[pos_] == 't';
    if (auto s = expect_literal(value ? "true" : "false"); !s) {
        return std::unexpected(s.error());
    }
    return value;
}

JsonResult<JsonNumber> JsonReader::read_number(std::string_view expected) {
    if (peek_kind() != Kind::number) {
        return std::unexpected(invalid_type(expected));
    }
    return scan_number();
}

// Integers are accepted as well as floats; those too large for a double's precision are rounded by
// as_double.
JsonResult<double> JsonReader::read_f64(std::string_view expected) {
    auto n = read_number(expected);
    if (!n) {
        return std::unexpected(n.error());
    }
    return n->as_double();
}

// Reads an integer within [min, max]. A literal with a fraction or exponent is a type error even
// if its value is whole, such as 5.0; an integer outside the range is a value error. With the
// range -128 to 127, 200 gives "invalid value: integer `200`". Both errors come after the number
// is consumed and so point at its last byte.
JsonResult<std::int64_t> JsonReader::read_signed(std::int64_t min, std::int64_t max,
                                                 std::string_view expected) {
    auto n = read_number(expected);
    if (!n) {
        return std::unexpected(n.error());
    }
    switch (n->kind) {
        case JsonNumber::Kind::floating:
            return std::unexpected(error(invalid_type_message(n->describe(), expected)));
        case JsonNumber::Kind::unsigned_integer:
            // max must not be negative, since the cast would turn it into a huge bound. min is not
            // compared here, so it is expected to be zero or less.
            if (n->unsigned_value <= static_cast<std::uint64_t>(max)) {
                return static_cast<std::int64_t>(n->unsigned_value);
            }
            break;
        case JsonNumber::Kind::signed_integer:
            if (n->signed_value >= min && n->signed_value <= max) {
                return n->signed_value;
            }
            break;
        case JsonNumber::Kind::big_integer: break;
    }
    return std::unexpected(error(invalid_value_message(n->describe(), expected)));
}

// Follows the same split between type and value errors as read_signed. Every negative integer but
// "-0" is a value error, and so is an integer beyond 64 bits.
JsonResult<std::uint64_t> JsonReader::read_unsigned(std::uint64_t max, std::string_view expected) {
    auto n = read_number(expected);
    if (!n) {
        return std::unexpected(n.error());
    }
    switch (n->kind) {
        case JsonNumber::Kind::floating:
            return std::unexpected(error(invalid_type_message(n->describe(), expected)));
        case JsonNumber::Kind::unsigned_integer:
            if (n->unsigned_value <= max) {
                return n->unsigned_value;
            }
            break;
        case JsonNumber::Kind::signed_integer:
            if (n->signed_value == 0) {  // "-0"
                return 0;
            }
            break;
        case JsonNumber::Kind::big_integer: break;
    }
    return std::unexpected(error(invalid_value_message(n->describe(), expected)));
}

JsonStatus JsonReader::read_null(std::string_view expected) {
    if (peek_kind() != Kind::null) {
        return std::unexpected(invalid_type(expected));
    }
    return expect_literal("null");
}

// Lets a caller try null before another type. On false nothing but white space has been consumed,
// so the value can still be read; that includes end of input and malformed values, which the next
// read then reports.
JsonResult<bool> JsonReader::take_null() {
    if (peek_kind() != Kind::null) {
        return false;
    }
    if (auto s = expect_literal("null"); !s) {
        return std::unexpected(s.error());
    }
    return true;
}

// Shared entry for arrays and objects, called with pos_ at the opening bracket. The limit is
// tested before the bracket is consumed, so the error names it. With max_depth 2, "[[" is accepted
// and a third "[" fails. Since skip_value recurses once for each open container, this also bounds
// its stack use.
JsonStatus JsonReader::enter_container() {
    if (frames_.size() >= max_depth_) {
        return std::unexpected(error_at_next("recursion limit exceeded"));
    }
    ++pos_;
    // The frame remembers whether a comma is due before the next item. next_key, next_element or
    // close_array removes it at the closing bracket.
    frames_.push_back(Frame{});
    return {};
}

JsonStatus JsonReader::begin_object(std::string_view expected) {
    if (peek_kind() != Kind::object) {
        return std::unexpected(invalid_type(expected));
    }
    return enter_container();
}

// Moves to the next member and returns its key with pos_ just past the colon, or an empty optional
// once "}" is consumed. An object must be open, and the caller must read or skip each value before
// calling again. After the empty optional the frame is gone, so a further call would act on the
// enclosing container.
JsonResult<std::optional<std::string>> JsonReader::next_key() {
    Frame& frame = frames_.back();
    auto c = peek_byte();
    if (!c) {
        return std::unexpected(error_at_next("EOF while parsing an object"));
    }
    // Tested before the comma, so both "{}" and an object ending after a value close here. A "}"
    // that follows a comma is caught further down instead.
    if (*c == '}') {
        ++pos_;
        frames_.pop_back();
        return std::optional<std::string>{};
    }
    if (!frame.first) {
        if (*c != ',') {
            return std::unexpected(error_at_next("expected `,` or `}`"));
        }
        ++pos_;
        c = peek_byte();
    }
    // Set after the comma check, which needs the old value: in {"a":1,"b":2} the first call skips
    // that check and the second requires the comma.
    frame.first = false;
    // Only reached with no byte when the text ends right after a comma.
    if (!c) {
        return std::unexpected(error_at_next("EOF while parsing a value"));
    }
    if (*c == '}') {
        return std::unexpected(error_at_next("trailing comma"));
    }
    if (*c != '"') {
        return std::unexpected(error_at_next("key must be a string"));
    }
    std::string key;
    if (auto s = scan_string(&key); !s) {
        return std::unexpected(s.error());
    }
    // Recorded before peek_byte passes any white space, so that error_at_key points at the key
    // itself and not at the colon.
    key_end_ = pos_;
    c = peek_byte();
    if (!c) {
        return std::unexpected(error_at_next("EOF while parsing an object"));
    }
    if (*c != ':') {
        return std::unexpected(error_at_next("expected `:`"));
    }
    ++pos_;
    return std::optional<std::string>{std::move(key)};
}

JsonStatus JsonReader::begin_array(std::string_view expected) {
    if (peek_kind() != Kind::array) {
        return std::unexpected(invalid_type(expected));
    }
    return enter_container();
}

// The array counterpart of next_key: true means that an element starts at pos_ and must be read or
// skipped before the next call, false that "]" was consumed and the frame removed. For "[1,2]" the
// calls give true, true, false. The first byte of the element is not checked here.
JsonResult<bool> JsonReader::next_element() {
    Frame& frame = frames_.back();
    auto c = peek_byte();
    if (!c) {
        return std::unexpected(error_at_next("EOF while parsing a list"));
    }
    if (*c == ']') {
        ++pos_;
        frames_.pop_back();
        return false;
    }
    if (!frame.first) {
        if (*c != ',') {
            return std::unexpected(error_at_next("expected `,` or `]`"));
        }
        ++pos_;
        c = peek_byte();
    }
    frame.first = false;
    if (!c) {
        return std::unexpected(error_at_next("EOF while parsing a value"));
    }
    if (*c == ']') {
        return std::unexpected(error_at_next("trailing comma"));
    }
    return true;
}

// Ends an array whose elements the caller has read by count, in place of the next_element call
// that would return false. Calling it after that false would remove a frame of the enclosing
// container.
JsonStatus JsonReader::close_array() {
    auto c = peek_byte();
    if (!c) {
        return std::unexpected(error_at_next("EOF while parsing a list"));
    }
    if (*c == ']') {
        ++pos_;
        frames_.pop_back();
        return {};
    }
    if (*c == ',') {
        ++pos_;
        // The comma is consumed first so that the error names what follows it: "[1,2,]" with two
        // elements read is a trailing comma, while "[1,2,3]" gives "trailing characters" at the 3.
        // At the end of the text the comparison is false.
        if (peek_byte() == ']') {
            return std::unexpected(error_at_next("trailing comma"));
        }
    }
    return std::unexpected(error_at_next("trailing characters"));
}

// Passes over one value of any kind while checking it as strictly as a real read: numbers,
// escapes, UTF-8 and nesting can all fail. On failure the frames opened so far stay on the stack,
// so the reader should not be used further.
JsonStatus JsonReader::skip_value() {
    switch (peek_kind()) {
        case Kind::null: return expect_literal("null");
        case Kind::boolean: return expect_literal(text_[pos_] == 't' ? "true" : "false");
        case Kind::number: {
            auto n = scan_number();
            if (!n) {
                return std::unexpected(n.error());
            }
            return {};
        }
        // A null target checks the string without storing its text.
        case Kind::string: return scan_string(nullptr);
        case Kind::array: {
            if (auto s = enter_container(); !s) {
                return s;
            }
            for (;;) {
                auto more = next_element();
                if (!more) {
                    return std::unexpected(more.error());
                }
                if (!*more) {
                    return {};
                }
                if (auto s = skip_value(); !s) {
                    return s;
                }
            }
        }
        case Kind::object: {
            if (auto s = enter_container(); !s) {
                return s;
            }
            for (;;) {
                auto key = next_key();
                if (!key) {
                    return std::unexpected(key.error());
                }
                // An empty optional means that next_key has consumed the "}" and removed the
                // frame.
                if (!*key) {
                    return {};
                }
                if (auto s = skip_value(); !s) {
                    return s;
                }
            }
        }
        case Kind::end: return std::unexpected(error_at_next("EOF while parsing a value"));
        case Kind::invalid: break;
    }
    return std::unexpected(error_at_next("expected value"));
}

// Gives the exact source bytes of the next value, checked by skip_value but not decoded. The view
// points into the document's text and is valid only as long as that text. From " [1, 2] ," it
// returns "[1, 2]", without the white space around it.
JsonResult<std::string_view> JsonReader::capture_value() {
    (void)peek_byte();  // only to pass the white space before the value
    const std::size_t start = pos_;
    if (auto s = skip_value(); !s) {
        return std::unexpected(s.error());
    }
    return text_.substr(start, pos_ - start);
}

// Call once the top value is read. This is where leftovers that the scans do not look at, such as
// the "x" in "12x", are rejected.
JsonStatus JsonReader::finish() {
    if (peek_byte()) {
        return std::unexpected(error_at_next("trailing characters"));
    }
    return {};
}

JsonResult<std::uint32_t> JsonReader::scan_hex4() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos_ == text_.size()) {
            return std::unexpected(error("EOF while parsing a string"));
        }
        // The byte is consumed before it is judged, so the error names the bad digit itself.
        const int digit = hex_digit_value(text_[pos_++]);
        if (digit < 0) {
            return std::unexpected(error("invalid escape"));
        }
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

// Checks one multi-byte character whose lead byte scan_string has just consumed and, unless `out`
// is null, copies its bytes unchanged. For a bad lead byte pos_ is already just past it, so a
// plain error() names it.
JsonStatus JsonReader::scan_utf8_sequence(std::string* out) {
    const std::size_t start = pos_ - 1;  // the lead byte, read already
    const Utf8Sequence sequence = utf8_sequence_at(text_, start);
    switch (sequence.fault) {
        case Utf8Sequence::Fault::none: break;
        case Utf8Sequence::Fault::bad_lead: return std::unexpected(error("invalid unicode code point"));
        case Utf8Sequence::Fault::cut_off:
            // Moves to the end so that the error is placed where the text stops and not at the
            // lead byte.
            pos_ = text_.size();
            return std::unexpected(error("EOF while parsing a string"));
        case Utf8Sequence::Fault::bad_continuation:
            pos_ = start + sequence.length;
            return std::unexpected(error_at_offset("invalid unicode code point", pos_ + 1));
    }
    pos_ = start + sequence.length;
    if (out) {
        out->append(text_.substr(start, sequence.length));
    }
    return {};
}

// Starts at the opening quotation mark and ends just past the closing one, appending the decoded
// text to `out`, or only checking it when `out` is null. On failure `out` may hold the part
// decoded so far, so callers must not use it then.
JsonStatus JsonReader::scan_string(std::string* out) {
    ++pos_;  // the opening quotation mark
    for (;;) {
        if (pos_ == text_.size()) {
            return std::unexpected(error("EOF while parsing a string"));
        }
        const auto c = static_cast<unsigned char>(text_[pos_++]);
        if (c == '"') {
            return {};
        }
        if (c < 0x20) {
            return std::unexpected(error("control character (\\u0000-\\u001F) found while parsing a string"));
        }
        if (c >= 0x80) {
            if (auto s = scan_utf8_sequence(out); !s) {
                return s;
            }
            continue;
        }
        if (c != '\\') {
            if (out) {
                out->push_back(static_cast<char>(c));
            }
            continue;
        }
        if (pos_ == text_.size()) {
            return std::unexpected(error("EOF while parsing a string"));
        }
        const char e = text_[pos_++];
        char simple = 0;
        switch (e) {
            case '"': simple = '"'; break;
            case '\\': simple = '\\'; break;
            case '/': simple = '/'; break;
            case 'b': simple = '\b'; break;
            case 'f': simple = '\f'; break;
            case 'n': simple = '\n'; break;
            case 'r': simple = '\r'; break;
            case 't': simple = '\t'; break;
            case 'u': break;
            default: return std::unexpected(error("invalid escape"));
        }
        if (simple != 0) {
            if (out) {
                out->push_back(simple);
            }
            continue;
        }
        auto unit = scan_hex4();
        if (!unit) {
            return std::unexpected(unit.error());
        }
        std::uint32_t cp = *unit;
        // A low surrogate is valid only as the second half of a pair, which is read together with
        // its high half below.
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return std::unexpected(error("invalid unicode code point"));
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
                return std::unexpected(error("lone leading surrogate in hex escape"));
            }
            pos_ += 2;
            auto low = scan_hex4();
            if (!low) {
                return std::unexpected(low.error());
            }
            if (*low < 0xDC00 || *low > 0xDFFF) {
                return std::unexpected(error("lone leading surrogate in hex escape"));
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
        }
        if (out) {
            append_utf8(*out, cp);
        }
    }
}

// Checks the literal against JSON's grammar by hand, then converts it. pos_ must be at "-" or a
// digit, as peek_kind ensures for Kind::number. Scanning stops at the first byte that cannot
// continue the number and leaves it for the next call.
JsonResult<JsonNumber> JsonReader::scan_number() {
    const std::size_t start = pos_;
    const bool negative = text_[pos_] == '-';
    if (negative) {
        ++pos_;
    }
    auto at_digit = [this] { return pos_ < text_.size() && is_digit(text_[pos_]); };
    if (!at_digit()) {
        return std::unexpected(pos_ == text_.size() ? error("EOF while parsing a value")
                                                    : error_at_offset("invalid number", pos_ + 1));
    }
    const std::size_t int_start = pos_;
    // A leading zero must stand alone: "0" and "0.5" pass, while "01" fails at the 1. from_chars
    // would accept the extra zero, so it has to be refused here.
    if (text_[pos_] == '0') {
        ++pos_;
        if (at_digit()) {
            return std::unexpected(error_at_offset("invalid number", pos_ + 1));
        }
    } else {
        while (at_digit()) {
            ++pos_;
        }
    }
    const std::size_t int_end = pos_;
    bool is_float = false;
    if (pos_ < text_.size() && text_[pos_] == '.') {
        is_float = true;
        ++pos_;
        if (!at_digit()) {
            return std::unexpected(pos_ == text_.size() ? error("EOF while parsing a value")
                                                        : error_at_offset("invalid number", pos_ + 1));
        }
        while (at_digit()) {
            ++pos_;
        }
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        // An exponent alone makes a float, so 1e2 is not accepted by the integer readers.
        is_float = true;
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
            ++pos_;
        }
        if (!at_digit()) {
            return std::unexpected(pos_ == text_.size() ? error("EOF while parsing a value")
                                                        : error_at_offset("invalid number", pos_ + 1));
        }
        while (at_digit()) {
            ++pos_;
        }
    }
    const std::string_view literal = text_.substr(start, pos_ - start);

    JsonNumber n;
    if (!is_float) {
        const char* first = text_.data() + int_start;
        const char* last = text_.data() + int_end;
        if (negative) {
            // Parse with the sign so that the minimum of the range fits.
            std::int64_t v = 0;
            const auto r = std::from_chars(literal.data(), literal.data() + literal.size(), v);
            // "-0" arrives here as a signed zero. A failure can only be overflow, since the
            // grammar is checked already, and falls through to the big integer case.
            if (r.ec == std::errc{}) {
                n.kind = JsonNumber::Kind::signed_integer;
                n.signed_value = v;
                return n;
            }
        } else {
            std::uint64_t v = 0;
            const auto r = std::from_chars(first, last, v);
            // 18446744073709551615 still fits; one more falls through and keeps its digits.
            if (r.ec == std::errc{}) {
                n.kind = JsonNumber::Kind::unsigned_integer;
                n.unsigned_value = v;
                return n;
            }
        }
        // Beyond 64 bits: out of every integer range, but still an integer; its value is the nearest double.
        n.kind = JsonNumber::Kind::big_integer;
        n.big_literal = literal;
    } else {
        n.kind = JsonNumber::Kind::floating;
    }
    // Runs for floats and big integers alike. The whole literal is converted, sign included.
    const auto r = std::from_chars(literal.data(), literal.data() + literal.size(), n.float_value);
    // from_chars gives this one code for both too large and too small and leaves float_value
    // unset, so the two are told apart from the literal.
    if (r.ec == std::errc::result_out_of_range) {
        // Too small rounds to zero; too large cannot be represented.
        std::size_t exp_pos = literal.find_first_of("eE");
        long long exponent = 0;
        if (exp_pos != std::string_view::npos) {
            std::string_view e = literal.substr(exp_pos + 1);
            const bool exp_negative = !e.empty() && e.front() == '-';
            if (!e.empty() && (e.front() == '+' || e.front() == '-')) {
                e.remove_prefix(1);
            }
            long long magnitude = 0;
            const auto er = std::from_chars(e.data(), e.data() + e.size(), magnitude);
            if (er.ec == std::errc::result_out_of_range) {
                // Half the maximum is far larger than any digit count and leaves room for adding
                // int_length below.
                magnitude = std::numeric_limits<long long>::max() / 2;
            }
            exponent = exp_negative ? -magnitude : magnitude;
        }
        // Digits before the point, leading zeros aside, tell the magnitude's order with the exponent.
        const std::string_view int_digits = text_.substr(int_start, int_end - int_start);
        // For 1e400 the sum is 1 + 400, which is positive, so the number is refused; for 1e-400 it
        // is 1 - 400, so the value becomes zero. A 400-digit integer has exponent 0 and sum 400,
        // and is refused too.
        const long long int_length = int_digits == "0" ? 0 : static_cast<long long>(int_digits.size());
        if (int_length + exponent > 0) {
            return std::unexpected(error("number out of range"));
        }
        // Keeps the sign of a number that rounds to zero, so -1e-400 becomes -0.0.
        n.float_value = negative ? -0.0 : 0.0;
    } else if (r.ec != std::errc{}) {
        return std::unexpected(error("invalid number"));
    }
    return n;
}

}  // namespace qn
