/*
 * Reads a homebrew game's folder on the computer. DetectHBFormat picks the layout and fills an
 * HBFormat, which Rename15Folders later uses to give the folder pair the short name built by
 * GetShortName and checked by IsValidFolderName. FolderSize totals the game's bytes, and
 * MakeHomebrewPicture turns the EBOOT.PBP's icon or background into a JPEG. The std::filesystem
 * calls here pass an error_code, so their failures become results rather than exceptions.
 */
#include "core/archive/homebrew_folder.h"

#include "core/library/file_names.h"
#include "core/library/file_routines.h"
#include "core/library/picture_convert.h"
#include "platform/ascii.h"
#include "platform/device_path.h"
#include "platform/text.h"
#include "readers/pbp.h"

#include <system_error>

namespace korvi {

namespace fs = std::filesystem;

namespace {

constexpr const char* kEboot = "EBOOT.PBP";

void FindEboot(HBFormat& f, const fs::path& folder)
{
    if (auto found = platform::FindEntryNoCase(folder, kEboot, platform::EntryKind::File)) {
        f.ebootPath = *found;
        f.ebootFound = true;
    } else {
        // With no EBOOT.PBP found, the path still names where it would be, and ebootFound stays
        // false so callers can tell.
        f.ebootPath = folder / kEboot;
    }
}

bool Taken(const fs::path& p)
{
    std::error_code ec;
    // symlink_status makes a dangling link count as taken; a status that cannot be read is not
    // known, so exists gives false and the name counts as free.
    return fs::exists(fs::symlink_status(p, ec));
}

} // namespace

HBFormat DetectHBFormat(const fs::path& sPath)
{
    HBFormat f;
    std::error_code ec;
    // The first iterator error ends the loop quietly, and the folder is then treated as layout 0.
    for (fs::directory_iterator it(sPath, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec))
            continue;
        const std::string sub = it->path().filename().string();
        if (sub.find('%') == std::string::npos)
            continue;
        f.iFormat = 1;
        f.sPctPath = it->path();
        f.name = GetPrimaryName(sub);
        // The twin is derived from the "%" folder's name, e.g. "GAME%" in /x gives /x/GAME,
        // whether or not it exists.
        f.sHBPath = sPath / f.name;
        FindEboot(f, f.sPctPath);
        return f;
    }
    f.iFormat = 0;
    f.name = sPath.filename().string();
    f.sHBPath = sPath;
    FindEboot(f, sPath);
    return f;
}

std::string GetPrimaryName(const std::string& sSecName)
{
    std::string out;
    for (char c : sSecName)
        if (c != '%')
            out += c;
    return out;
}

std::string GetShortName(const std::string& sName)
{
    std::string out;
    for (std::size_t i = 0; i < sName.size();) {
        // E.g. "SCE_My Game%" drops "SCE_", then the blank and "%", leaving "mygame" after
        // lower-casing.
        if (sName.compare(i, 3, "SCE") == 0) {
            // "SCE" and the character after it (a whole UTF-8 character).
            i += 3;
            if (i < sName.size()) {
                ++i;
                // Skips UTF-8 continuation bytes (10xxxxxx), so a multi-byte character after "SCE"
                // goes as a whole.
                while (i < sName.size() && (static_cast<unsigned char>(sName[i]) & 0xC0) == 0x80)
                    ++i;
            }
            continue;
        }
        const char c = sName[i++];
        if (c != '%' && c != ' ' && c != '_')
            out += c;
    }
    return platform::ToLowerAscii(out);
}

bool IsValidFolderName(const std::string& s)
{
    if (s.empty() || s == "." || s == "..")
        return false;
    // Code points below 0x20 are control characters and are refused before IsValidFileChar is
    // asked.
    for (char32_t c : platform::Utf8ToCodePoints(s))
        if (c < 0x20 || !IsValidFileChar(c))
            return false;
    return true;
}

bool Rename15Folders(const HBFormat& format, const std::string& sShortName, std::string* error)
{
    auto fail = [error](std::string why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    if (!IsValidFolderName(sShortName) || !IsValidFolderName(sShortName + "%"))
        return fail("\"" + sShortName + "\" cannot be a folder name");
    std::error_code ec;
    // symlink_status keeps a link bearing the twin's name from being treated as the twin and
    // renamed.
    const bool twinExists = !format.name.empty() && format.sHBPath != format.sPctPath &&
                            fs::is_directory(fs::symlink_status(format.sHBPath, ec));
    const fs::path twinTo = format.sHBPath.parent_path() / sShortName;
    const fs::path pctTo = format.sPctPath.parent_path() / (sShortName + "%");
    const bool moveTwin = twinExists && format.sHBPath.filename() != sShortName;
    const bool movePct = format.sPctPath.filename() != sShortName + "%";
    // A rename onto an existing empty folder would replace it without a word.
    if ((moveTwin && Taken(twinTo)) || (movePct && Taken(pctTo)))
        return fail("A folder named \"" + sShortName + "\" or \"" + sShortName +
                    "%\" is there already");
    if (moveTwin) {
        fs::rename(format.sHBPath, twinTo, ec);
        if (ec)
            return fail(format.sHBPath.string() + " could not be renamed: " + ec.message());
    }
    if (movePct) {
        fs::rename(format.sPctPath, pctTo, ec);
        if (ec) {
            // The message is kept here because the undo rename reuses ec.
            const std::string why = ec.message();
            if (moveTwin)
                fs::rename(twinTo, format.sHBPath, ec);
            return fail(format.sPctPath.string() + " could not be renamed: " + why);
        }
    }
    return true;
}

std::uint64_t FolderSize(const fs::path& folder)
{
    std::uint64_t total = 0;
    std::error_code ec;
    // Unreadable folders are skipped; any other error ends the walk, and the total counted so far
    // is returned.
    for (fs::recursive_directory_iterator
             it(folder, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        std::error_code fileEc;
        // The link test comes first because is_regular_file follows links, so a link to a file
        // would otherwise be counted.
        if (it->is_symlink(fileEc) || !it->is_regular_file(fileEc))
            continue;
        const std::uintmax_t size = it->file_size(fileEc);
        if (!fileEc)
            total += size;
    }
    return total;
}

fs::path MakeHomebrewPicture(const fs::path& ebootPath, const fs::path& folder, HBPicture which,
                             std::string* error)
{
    const bool icon = which == HBPicture::Icon;
    const fs::path temp = folder / (icon ? "korvi_icon_TEMP.png" : "korvi_back_TEMP.png");
    const fs::path jpeg = folder / (icon ? "korvi_icon.jpg" : "korvi_back.jpg");
    const bool extracted =
        icon ? ExtractPBPIcon0(ebootPath, temp) : ExtractPBPPic1(ebootPath, temp);
    // A package without the picture gives an empty path and leaves `error` untouched.
    if (!extracted)
        return {};
    const bool made = ConvertPictureToJpeg(temp, jpeg, {0, 0, kJpegSuperbQuality}, error);
    std::error_code ec;
    // The temporary PNG is removed whether or not the conversion worked.
    fs::remove(temp, ec);
    return made ? jpeg : fs::path();
}

} // namespace korvi
