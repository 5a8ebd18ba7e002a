// Tests of reading the tail of a zone file, on hand-built files: the last transition and the closing rule,
// and nothing from incomplete or version 1 files.
#include "core/time/tzif_tail.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <tuple>

namespace {

using std::chrono::sys_seconds;

void append_big_endian(std::string& out, std::uint64_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xff));
    }
}

// A header and its data block: the given transition times (all to type 0), one or two types, their names,
// no leap seconds and no indicators.
void append_block(std::string& out, char version, std::initializer_list<std::int64_t> times, int time_size) {
    out += "TZif";
    out.push_back(version);
    out.append(15, '\0');
    for (const std::uint64_t count : {0ul, 0ul, 0ul, times.size(), 2ul, 8ul}) {
        append_big_endian(out, count, 4);
    }
    for (const std::int64_t time : times) {
        append_big_endian(out, static_cast<std::uint64_t>(time), time_size);
    }
    out.append(times.size(), '\0');
    for (const auto& [offset, dst, name] : {std::tuple{-18'000, 0, 0}, std::tuple{-14'400, 1, 4}}) {
        append_big_endian(out, static_cast<std::uint32_t>(offset), 4);
        out.push_back(static_cast<char>(dst));
        out.push_back(static_cast<char>(name));
    }
    out.append("EST\0EDT\0", 8);
}

// A version 2 file: the 32-bit block has no transitions, the 64-bit one lists `times`, then the footer.
std::string tzif(std::initializer_list<std::int64_t> times, const std::string& footer, char version = '2') {
    std::string out;
    append_block(out, version, {}, 4);
    append_block(out, version, times, 8);
    return out + footer;
}

constexpr std::int64_t nov_2037 = 2'140'668'000;  // 2037-11-01T06:00:00Z

TEST(TzifTail, ReadsTheLastTransitionAndTheFooterRule) {
    const auto tail = qn::read_tzif_tail(tzif({-100, 0, nov_2037}, "\nEST5EDT,M3.2.0,M11.1.0\n"));
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->last_transition, sys_seconds{std::chrono::seconds{nov_2037}});
    EXPECT_EQ(tail->rule, "EST5EDT,M3.2.0,M11.1.0");

    const auto fixed = qn::read_tzif_tail(tzif({}, "\n\n", '3'));
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->last_transition, std::nullopt);
    EXPECT_EQ(fixed->rule, "");
}

TEST(TzifTail, IncompleteAndVersionOneFilesGiveNothing) {
    const std::string file = tzif({0, nov_2037}, "\nEST5EDT,M3.2.0,M11.1.0\n");
    for (std::size_t size = 0; size < file.size(); ++size) {
        EXPECT_EQ(qn::read_tzif_tail(file.substr(0, size)), std::nullopt) << size;
    }
    EXPECT_EQ(qn::read_tzif_tail(tzif({0, nov_2037}, "\nEST5EDT\n", '\0')), std::nullopt);
    std::string bad_second_magic = file;
    bad_second_magic[44 + 8 + 12] = 'X';  // the second header follows the first block: 2 types, 8 name bytes
    EXPECT_EQ(qn::read_tzif_tail(bad_second_magic), std::nullopt);
    EXPECT_EQ(qn::read_tzif_tail(file.substr(0, file.size() - 1) + "x"), std::nullopt);
}

}  // namespace
