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
    Split,    // one part of an archive split into volumes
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

// A failure to open or read the archive's list of entries (out of memory, broken
// header, not an archive, cannot open), and a failure while extracting. Both show the
// text through ShowErrorAndEnd.
void ShowRAROpenError(AppState& app, ArchiveError error, const std::string& archive,
                      std::string_view formatName);
void ShowRARProcessError(AppState& app, ArchiveError error, const std::string& archive,
                         std::string_view formatName);
// The message box of a failure (exclamation icon, title "Error"), logged. The archive's
// import ends with nothing added; the program and the other chosen archives go on.
void ShowErrorAndEnd(AppState& app, const std::string& message);
// Whichever of the first two the error belongs to.
void ShowArchiveError(AppState& app, ArchiveError error, const std::string& archive,
                      std::string_view formatName);

} // namespace korvi
