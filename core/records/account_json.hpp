// An account's JSON form: one account, and the list that the accounts file and the pages hold.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json_reader.hpp"
#include "core/json/json_writer.hpp"
#include "core/records/account.hpp"

namespace qn {

// One account as an object (keys in any order, unknown keys skipped) or as the array of its 13 values in
// declaration order. Required: id, provider_id, label, base_url, enabled, added_at. When absent: margin 0.9;
// limits, models, quota_headers empty; anthropic_base_url, model_suffix, quota_api absent (null too).
[[nodiscard]] JsonStatus read_value(JsonReader& reader, Account& out);

// A whole document holding one array of accounts, every element kept in document order; only white space
// may follow it.
[[nodiscard]] JsonResult<std::vector<Account>> read_account_list(std::string_view text);

// All 13 keys in declaration order; absent optional texts as null, empty lists as [].
void write_value(JsonWriter& writer, const Account& account);
// The compact form, appended to `out`.
void write_account(std::string& out, const Account& account);
// "[" the accounts joined by "," "]" in the compact form, appended to `out`.
void write_account_list(std::string& out, std::span<const Account> accounts);

}  // namespace qn
