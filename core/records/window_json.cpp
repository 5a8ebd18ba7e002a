// A window is read in two steps: the whole value is taken in, then the variant its kind names is built.
#include "core/records/window_json.hpp"

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "core/json/described_record.hpp"

namespace qn {
namespace {

// The order must match the alternatives of Window::kind: writing looks a name up by the variant's
// index, and build_window switches on the same number.
constexpr std::array<std::string_view, 3> kind_names{"rolling", "calendar", "one_time"};
// In the order of the Period enumerators, since period_name and read_period cast between position
// and value.
constexpr std::array<std::string_view, 3> period_names{"day", "week", "month"};

// The order of the fields in a description is also the order of the elements in the array form, so
// reordering them changes which arrays are accepted.
constexpr RecordDescription rolling_record{
    "struct variant Window::Rolling",
    field("seconds", &Window::Rolling::seconds),
};
constexpr RecordDescription calendar_record{
    "struct variant Window::Calendar",
    field("period", &Window::Calendar::period),  // a name, or the name as a map's single key
    field("hour", &Window::Calendar::hour),
    field("minute", &Window::Calendar::minute),
    field("tz", &Window::Calendar::tz),
};

// "{n} elements in sequence" ("element" for one): what an array form longer than its variant was held to.
std::string in_sequence_text(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " element in sequence" : " elements in sequence");
}

// A window's members other than "kind", kept as text until the variant is known.
struct KeptMember {
    std::string key;
    // A view that owns nothing: it must be used before the text it was captured from goes away.
    std::string_view value;
};

// What the first step took in: the variant, and its fields as members (object form) or elements (array form).
struct TakenWindow {
    // An index into kind_names.
    std::size_t kind = 0;
    // Tells build_variant which of the two lists below to use; the other one stays empty.
    bool array_form = false;
    std::vector<KeptMember> members;
    // The kind itself is not among them, so lengths checked later count only what follows it.
    std::vector<std::string_view> elements;
};

JsonResult<std::size_t> read_kind(JsonReader& reader) {
    return read_variant_name(reader, kind_names);
}

// Consumes the whole window and interprets nothing but the kind. Field values are only captured,
// because in {"seconds":60,"kind":"rolling"} the variant that gives "seconds" its meaning comes
// last.
JsonResult<TakenWindow> take_window(JsonReader& reader) {
    TakenWindow taken;
    const auto kind = reader.peek_kind();
    if (kind == JsonReader::Kind::object) {
        if (auto s = reader.begin_object("internally tagged enum Window"); !s) {
            return std::unexpected(s.error());
        }
        // Stays empty until a kind is seen, which tells a repeated kind from the first one and a
        // missing kind from index 0, "rolling".
        std::optional<std::size_t> variant;
        for (;;) {
            auto key = reader.next_key();
            if (!key) {
                return std::unexpected(key.error());
            }
            if (!*key) {
                break;
            }
            if (**key == "kind") {
                if (variant) {
                    return std::unexpected(reader.error_at_key(duplicate_field_message("kind")));
                }
                auto index = read_kind(reader);
                if (!index) {
                    return std::unexpected(index.error());
                }
                variant = *index;
                continue;
            }
            auto value = reader.capture_value();
            if (!value) {
                return std::unexpected(value.error());
            }
            // Repeated and unknown keys are kept here too; they can be judged only against the
            // variant's field list.
            taken.members.push_back({std::move(**key), *value});
        }
        // Can be decided only once the object has ended, as the kind may be its last key.
        if (!variant) {
            return std::unexpected(reader.error(missing_field_message("kind")));
        }
        taken.kind = *variant;
        return taken;
    }
    if (kind == JsonReader::Kind::array) {
        if (auto s = reader.begin_array("internally tagged enum Window"); !s) {
            return std::unexpected(s.error());
        }
        auto more = reader.next_element();
        if (!more) {
            return std::unexpected(more.error());
        }
        // An empty array is reported as lacking its kind, not as having the wrong length.
        if (!*more) {
            return std::unexpected(reader.error(missing_field_message("kind")));
        }
        auto index = read_kind(reader);
        if (!index) {
            return std::unexpected(index.error());
        }
        taken.kind = *index;
        taken.array_form = true;
        for (;;) {
            more = reader.next_element();
            if (!more) {
                return std::unexpected(more.error());
            }
            if (!*more) {
                break;
            }
            auto value = reader.capture_value();
            if (!value) {
                return std::unexpected(value.error());
            }
            taken.elements.push_back(*value);
        }
        return taken;
    }
    return std::unexpected(reader.invalid_type("internally tagged enum Window"));
}

// Works on text that was already captured, through a reader of its own. Positions in that reader
// mean nothing in the surrounding document, so only a message is returned and the caller gives it
// a place.
std::expected<Period, std::string> read_period(std::string_view text) {
    JsonReader reader(text);
    const auto kind = reader.peek_kind();
    std::string name;
    std::optional<std::string_view> content;
    if (kind == JsonReader::Kind::string) {
        name = reader.read_string().value_or(std::string{});
    } else if (kind == JsonReader::Kind::object) {
        (void)reader.begin_object("string or map");  // cannot fail: the kind is an object
        std::vector<KeptMember> members;
        // The end of the object and an error both turn into an empty key here, so either one ends
        // the loop.
        while (auto key = reader.next_key().value_or(std::nullopt)) {
            members.push_back({std::move(*key), reader.capture_value().value_or(std::string_view{})});
        }
        // Members are counted as written: {} fails, and so does {"day":null,"day":null}, which
        // counts as two.
        if (members.size() != 1) {
            return std::unexpected("invalid value: map, expected map with a single key");
        }
        name = std::move(members.front().key);
        content = members.front().value;
    } else {
        return std::unexpected(reader.invalid_type("string or map").message);
    }
    const std::size_t index = variant_index(name, period_names);
    // The size of the name list is the index that means no match.
    if (index == period_names.size()) {
        return std::unexpected(unknown_variant_message(name, period_names));
    }
    // Set only in the object form; a plain string has no content to check.
    if (content) {
        // The variant carries nothing: null or an empty array.
        JsonReader value(*content);
        switch (value.peek_kind()) {
            case JsonReader::Kind::null: break;
            case JsonReader::Kind::array: {
                (void)value.begin_array("unit");  // cannot fail: the kind is an array
                // True means an element follows, so [] passes and [1] is refused; a read error
                // counts as an element and is refused too.
                if (value.next_element().value_or(true)) {
                    return std::unexpected("invalid type: sequence, expected unit");
                }
                break;
            }
            default: return std::unexpected(value.invalid_type("unit").message);
        }
    }
    return static_cast<Period>(index);
}

// Reads field `index` of a variant from its kept text; the caller places any error.
template <class Variant, class Description>
std::expected<void, std::string> read_kept_field(std::string_view text, const Description& description,
                                                 std::size_t index, Variant& variant) {
    JsonReader reader(text);
    // The index picks the field in the description, and read_member stores the value in that field
    // of the variant.
    if (auto s = read_member(reader, description, index, variant); !s) {
        return std::unexpected(std::move(s.error().message));
    }
    return {};
}

// Reads the fields of the variant that was taken in, by its description.
template <class Variant, class Description>
std::expected<Window, std::string> build_variant(const TakenWindow& taken, const Description& description) {
    // The defaults never reach a caller: both forms below fail unless each described field has
    // been read.
    Variant variant{};
    const std::span<const RecordField> fields = description.fields;
    if (taken.array_form) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // For ["calendar","day",6] two elements were kept: period and hour are read, then
            // index 2 finds nothing and length 2 is reported. A bad element before the gap is
            // reported first.
            if (i >= taken.elements.size()) {
                return std::unexpected(
                    invalid_length_message(i, with_elements_text(description.name, fields.size())));
            }
            if (auto s = read_kept_field(taken.elements[i], description, i, variant); !s) {
                return std::unexpected(std::move(s.error()));
            }
        }
        // ["rolling",60,1] keeps two elements for one field, giving length 2 against "1 element in
        // sequence".
        if (taken.elements.size() > fields.size()) {
            return std::unexpected(
                invalid_length_message(taken.elements.size(), in_sequence_text(fields.size())));
        }
        return Window{std::move(variant)};
    }
    // One flag per field, by its position in the description; it serves both the duplicate check
    // and the missing check.
    std::vector<bool> seen(fields.size(), false);
    for (const KeptMember& member : taken.members) {
        std::size_t i = 0;
        while (i < fields.size() && fields[i].key != member.key) {
            ++i;
        }
        // Unknown keys are skipped before the duplicate check, so repeating one is no error.
        if (i == fields.size()) {
            continue;
        }
        if (seen[i]) {
            return std::unexpected(duplicate_field_message(member.key));
        }
        seen[i] = true;
        if (auto s = read_kept_field(member.value, description, i, variant); !s) {
            return std::unexpected(std::move(s.error()));
        }
    }
    // Reports the first gap in declaration order: {"kind":"calendar","hour":6} is told that
    // "period" is missing.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!seen[i]) {
            return std::unexpected(missing_field_message(fields[i].key));
        }
    }
    return Window{std::move(variant)};
}

// The case numbers are positions in kind_names, so a new kind needs a name, an alternative in
// Window::kind and a case here, all at the same position.
std::expected<Window, std::string> build_window(const TakenWindow& taken) {
    switch (taken.kind) {
        case 0: return build_variant<Window::Rolling>(taken, rolling_record);
        case 1: return build_variant<Window::Calendar>(taken, calendar_record);
        default:
            // No fields: members are skipped like unknown keys, and the array form holds the kind alone.
            if (taken.array_form && !taken.elements.empty()) {
                // ["one_time",5] is reported as length 1 against "0 elements in sequence".
                return std::unexpected(invalid_length_message(taken.elements.size(), in_sequence_text(0)));
            }
            return Window{Window::OneTime{}};
    }
}

}  // namespace

std::string_view period_name(Period period) {
    return period_names[static_cast<std::size_t>(period)];
}

JsonStatus read_value(JsonReader& reader, Period& out) {
    auto text = reader.capture_value();
    if (!text) {
        return std::unexpected(text.error());
    }
    auto period = read_period(*text);
    if (!period) {
        return std::unexpected(reader.error(std::move(period.error())));
    }
    // Written only on success, so a failed read leaves the caller's period unchanged.
    out = *period;
    return {};
}

// Joins the two steps: take_window's errors already carry their place and pass through, while
// build_window's are bare messages that the reader places here. The target changes only when both
// succeed.
JsonStatus read_value(JsonReader& reader, Window& out) {
    auto taken = take_window(reader);
    if (!taken) {
        return std::unexpected(taken.error());
    }
    auto window = build_window(*taken);
    if (!window) {
        return std::unexpected(reader.error(std::move(window.error())));
    }
    out = std::move(*window);
    return {};
}

void write_value(JsonWriter& writer, Period period) {
    writer.string(period_name(period));
}

void write_value(JsonWriter& writer, const Window& window) {
    writer.begin_object();
    write_field(writer, "kind", kind_names[window.kind.index()]);
    // A one-time window matches neither branch and is written as {"kind":"one_time"}, which the
    // reader above accepts again.
    if (const auto* rolling = std::get_if<Window::Rolling>(&window.kind)) {
        write_members(writer, rolling_record, *rolling);
    } else if (const auto* calendar = std::get_if<Window::Calendar>(&window.kind)) {
        write_members(writer, calendar_record, *calendar);
    }
    writer.end_object();
}

}  // namespace qn
