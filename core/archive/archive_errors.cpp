/*
 * Matches failures of the archive library to ArchiveError values and turns each value into the
 * text the user sees. ClassifyArchiveFailure tries its tests in a fixed order, and the first that
 * matches wins: out of memory, encryption words, the word "volume", an operating-system error
 * number, and last the words of the reading stage. ArchiveErrorMessage builds the text for a
 * value. The Show functions pass that text to ShowErrorAndEnd, which logs it and shows it in a
 * box.
 */
#include "core/archive/archive_errors.h"

#include "core/library/app_state.h"
#include "platform/ascii.h"

#include <cerrno>

namespace korvi {

namespace {

bool has(std::string_view text, std::string_view word)
{
    // Only the text is lowered, so `word` must be given in lower case, as every call here does. A
    // match anywhere counts, inside longer words too.
    const std::string lower = platform::ToLowerAscii(std::string(text));
    return lower.find(word) != std::string::npos;
}

// An error number of the operating system (a read or open that failed), as opposed to
// the library's own numbers for a bad archive.
bool systemError(int errnum)
{
    // Zero and negative numbers (such as kArchiveErrnoMisc) are not counted as system errors.
    return errnum > 0 && errnum != kArchiveErrnoFileFormat && errnum != kArchiveErrnoProgrammer;
}

} // namespace

std::string ArchiveErrorMessage(ArchiveError error, const std::string& archive,
                                std::string_view formatName)
{
    switch (error) {
    case ArchiveError::None:
        return {};
    case ArchiveError::NoMemory:
        return "Not enough memory";
    case ArchiveError::HeaderBroken:
        return archive + ": archive header broken";
    case ArchiveError::NotArchive:
        // For example, with formatName "zip" this gives "a.zip is not zip archive".
        return archive + " is not " + std::string(formatName) + " archive";
    case ArchiveError::CannotOpen:
        return "Cannot open " + archive;
    case ArchiveError::Crc:
        return "CRC error";
    case ArchiveError::BadVolume:
        return "Bad volume";
    case ArchiveError::UnknownFormat:
        return "Unknown archive format";
    case ArchiveError::VolumeOpen:
        return "Volume open error";
    case ArchiveError::FileCreate:
        return "File create error";
    case ArchiveError::FileClose:
        return "File close error";
    case ArchiveError::Read:
        return "Read error";
    case ArchiveError::Write:
        return "Write error";
    case ArchiveError::Encrypted:
        return archive + " is protected by a password. Korvi cannot extract encrypted archives.";
    case ArchiveError::TooLarge:
        return archive +
               " expands to far more than its own size, so it was not extracted (it may be "
               "damaged or made to fill the disk).";
    case ArchiveError::NoSpace:
        return "There is not enough free disk space to extract " + archive;
    case ArchiveError::Split:
        return archive + " is one part of an archive split into volumes. Korvi cannot import split "
                         "archives.";
    }
    // Reached only for a value that is none of the enumerators.
    return {};
}

ArchiveError ClassifyArchiveFailure(ArchiveStage stage, int errnum, std::string_view text)
{
    // ENOMEM wins at every stage, whatever the text says.
    if (errnum == ENOMEM)
        return ArchiveError::NoMemory;
    // The words are tested before the error number, so a failure with a system errno whose text
    // mentions a password still comes out as Encrypted.
    if (has(text, "encrypt") || has(text, "password") || has(text, "passphrase") ||
        has(text, "decrypt"))
        return ArchiveError::Encrypted;
    if (has(text, "volume"))
        return stage == ArchiveStage::Open ? ArchiveError::VolumeOpen : ArchiveError::BadVolume;
    if (systemError(errnum))
        return stage == ArchiveStage::Open ? ArchiveError::CannotOpen : ArchiveError::Read;
    switch (stage) {
    case ArchiveStage::Open:
        // From here on only the library's own numbers remain, and the words decide the result.
        if (has(text, "unrecognized") || has(text, "format"))
            return ArchiveError::NotArchive;
        return ArchiveError::HeaderBroken;
    case ArchiveStage::Header:
        // A header cut short counts as a read failure, not as a broken header.
        if (has(text, "truncated") || has(text, "premature"))
            return ArchiveError::Read;
        return ArchiveError::HeaderBroken;
    case ArchiveStage::Data:
        if (has(text, "truncated") || has(text, "premature"))
            return ArchiveError::Read;
        if (has(text, "unsupported") || has(text, "unknown"))
            return ArchiveError::UnknownFormat;
        return ArchiveError::Crc; // damaged data, whatever the library calls it
    }
    // Reached only for a stage outside the three.
    return ArchiveError::Read;
}

void ShowErrorAndEnd(AppState& app, const std::string& message)
{
    // The message is written to the run log under "ERROR" before the box is shown.
    WriteLog(app, message, "ERROR");
    app.ui().messageBox(message, MsgButtons::OK, MsgIcon::Exclamation, "Error");
}

void ShowRAROpenError(AppState& app, ArchiveError error, const std::string& archive,
                      std::string_view formatName)
{
    ShowErrorAndEnd(app, ArchiveErrorMessage(error, archive, formatName));
}

void ShowRARProcessError(AppState& app, ArchiveError error, const std::string& archive,
                         std::string_view formatName)
{
    ShowErrorAndEnd(app, ArchiveErrorMessage(error, archive, formatName));
}

void ShowArchiveError(AppState& app, ArchiveError error, const std::string& archive,
                      std::string_view formatName)
{
    // None shows nothing. The four opening errors go to ShowRAROpenError; every other value, the
    // program's refusals included, goes to ShowRARProcessError. Both give the same text.
    switch (error) {
    case ArchiveError::None:
        return;
    case ArchiveError::NoMemory:
    case ArchiveError::HeaderBroken:
    case ArchiveError::NotArchive:
    case ArchiveError::CannotOpen:
        ShowRAROpenError(app, error, archive, formatName);
        return;
    default:
        ShowRARProcessError(app, error, archive, formatName);
        return;
    }
}

} // namespace korvi
