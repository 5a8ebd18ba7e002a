// Tests of the base-directory variables: which values are no folder, and that those leave the environment.
#include "desktop/platform/base_directories.hpp"

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace qn {
namespace {

// The returned function owns the map, so it stays valid after the argument is gone. A name not in
// the map gives nothing, which differs from a name holding an empty string.
EnvironmentLookup variables_of(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> std::optional<std::string> {
        auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

TEST(BaseDirectories, OnlyAbsoluteValuesNameAFolder) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::vector<std::string_view> invalid;
    };
    // An unset variable is fine, but an empty one is invalid. "~/.config" counts as relative
    // because the tilde is not expanded. A relative HOME is not reported. The results are compared
    // in order.
    const Case cases[] = {
        {{}, {}},
        {{{"XDG_DATA_HOME", "/data"}, {"XDG_CACHE_HOME", "/cache"}}, {}},
        {{{"XDG_DATA_HOME", "relative/dir"}, {"XDG_CONFIG_HOME", "/config"}}, {"XDG_DATA_HOME"}},
        {{{"XDG_CACHE_HOME", ""}, {"XDG_STATE_HOME", "./state"}}, {"XDG_CACHE_HOME", "XDG_STATE_HOME"}},
        {{{"XDG_CONFIG_HOME", "~/.config"}, {"HOME", "relative"}}, {"XDG_CONFIG_HOME"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(invalid_base_directories(variables_of(c.environment)), c.invalid);
    }
}

// Sets one variable for the length of a test and puts the old value back afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string, since the pointer from getenv may no longer be
        // valid once the variable is changed.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value, 1);
    }
    // A copy would restore the variable a second time, so copying is ruled out.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ~ScopedVariable() {
        // A variable that was not set before is removed again, not left empty, because the two
        // cases mean different things to the code under test.
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(BaseDirectories, RelativeValuesLeaveTheProcessEnvironment) {
    ScopedVariable data("XDG_DATA_HOME", "relative/data");
    ScopedVariable cache("XDG_CACHE_HOME", "/absolute/cache");
    ScopedVariable state("XDG_STATE_HOME", "");
    drop_invalid_base_directories();
    EXPECT_EQ(std::getenv("XDG_DATA_HOME"), nullptr);
    EXPECT_EQ(std::getenv("XDG_STATE_HOME"), nullptr);
    ASSERT_NE(std::getenv("XDG_CACHE_HOME"), nullptr);
    EXPECT_STREQ(std::getenv("XDG_CACHE_HOME"), "/absolute/cache");
}

}  // namespace
}  // namespace qn
