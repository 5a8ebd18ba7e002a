// Lists /proc/self/fd before and after, and flags every descriptor that appeared in between.
#include "core/net/close_on_exec_scope.hpp"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <string_view>

namespace qn {

std::vector<int> open_descriptors() {
    std::vector<int> found;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir("/proc/self/fd"), &::closedir);
    // A listing that cannot be opened gives the same empty result as no descriptors.
    if (!listing) return found;
    // Reading the directory needs a descriptor that shows up in its own listing; it is left out
    // because it closes on return.
    const int own = ::dirfd(listing.get());
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name(entry->d_name);
        int fd = -1;
        // The whole name must be a number, which skips the "." and ".." entries.
        const auto [stop, error] = std::from_chars(name.data(), name.data() + name.size(), fd);
        if (error == std::errc() && stop == name.data() + name.size() && fd != own) found.push_back(fd);
    }
    // The destructor's binary search relies on this order.
    std::sort(found.begin(), found.end());
    return found;
}

CloseOnExecScope::CloseOnExecScope() : before_(open_descriptors()) {}

CloseOnExecScope::~CloseOnExecScope() {
    for (const int fd : open_descriptors()) {
        if (std::binary_search(before_.begin(), before_.end(), fd)) continue;
        // The descriptor may have been closed since the listing; fcntl then returns -1 and it is
        // passed over.
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

}  // namespace qn
