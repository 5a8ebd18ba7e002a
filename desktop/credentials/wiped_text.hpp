// Secrets in memory that leave no copy behind: wiping a text, and a holder that wipes its bytes when dropped.
#pragma once

#include <string.h>

#include <string>
#include <string_view>

namespace qn {

// Overwrites a text's bytes with zeros in a way the compiler may not leave out, then empties it.
inline void wipe(std::string& text) {
    ::explicit_bzero(text.data(), text.size());
    text.clear();
}

// A secret held in memory: its one copy of the bytes is wiped when it is dropped. It cannot be copied or
// moved, so no copy is left behind in memory that was given back.
class WipedText {
public:
    explicit WipedText(std::string_view text) : text_(text) {}
    WipedText(const WipedText&) = delete;
    WipedText& operator=(const WipedText&) = delete;
    ~WipedText() { wipe(text_); }

    [[nodiscard]] std::string_view view() const { return text_; }

private:
    std::string text_;
};

}  // namespace qn
