// The program's exclusive claim on its data folder, so only one running copy cleans up after earlier ones.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace qn {

// The program's exclusive claim on its data folder: an advisory lock (flock) on a lock file in the folder,
// held from acquisition until the object goes away (in practice, the life of the process). Only the holder
// may treat leftovers of earlier processes, such as ledger rows that never got a status, as abandoned.
class DataFolderLock {
public:
    static constexpr const char* file_name = "instance.lock";

    // Takes the lock without waiting. Empty when another holder (another process, or another lock object
    // of this one) has it; an error when the lock file cannot be opened or locked.
    static std::expected<std::optional<DataFolderLock>, std::string> acquire(
        const std::filesystem::path& folder);

    DataFolderLock(DataFolderLock&& other) noexcept;
    DataFolderLock& operator=(DataFolderLock&& other) noexcept;
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;
    ~DataFolderLock();

    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

private:
    DataFolderLock(std::filesystem::path folder, int fd) : folder_(std::move(folder)), fd_(fd) {}

    std::filesystem::path folder_;
    int fd_ = -1;
};

}  // namespace qn
