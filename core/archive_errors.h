#pragma once
// The messages of a failed archive import, and how a failure of the archive library is
// matched to the nearest of them.

#include <cerrno>
#include <string>
#include <string_view>

namespace korvi {

struct AppState;

// The archive library's own error numbers on Linux (its public header leaves them out).
inline constexpr int kArchiveErrnoFileFormat = EILSEQ; // the data is not what it should be
inline constexpr int kArchiveErrnoProgrammer = EINVAL;
inline constexpr int kArchiveErrnoMisc = -1;

enum class ArchiveError {
    None,
    // Opening the archive.
    NoMemory,
    HeaderBroken,
    NotArchive,
    CannotOpen,
    // Reading and extracting its entries.
    Crc,
    BadVolume,
    UnknownFormat,
    VolumeOpen,
    FileCreate,
    FileClose,
    Read,
    Write,
    // Refusals of this program.
    Encrypted,
    TooLarge, // expands far beyond its own size
    NoSpace,  // more than the free space of the library's disk
};

// Where in the reading a failure happened.
enum class ArchiveStage { Open, Header, Data };

// The text shown for an error; `archive` is the archive's path and `formatName` the
// kind the user asked for ("zip" or "RAR"). Empty for None.
std::string ArchiveErrorMessage(ArchiveError error, const std::string& archive,
                                std::string_view formatName);

// The nearest error for a failure the archive library reported with `errnum` (its
// archive_errno) and `text` (its error string) at `stage`.
ArchiveError ClassifyArchiveFailure(ArchiveStage stage, int errnum, std::string_view text);

// The message box of an error: exclamation icon, title "Error".
void ShowArchiveError(AppState& app, ArchiveError error, const std::string& archive,
                      std::string_view formatName);

} // namespace korvi
