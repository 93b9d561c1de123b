/*
 * Writes one edited list cell into the library. For a music item, the new title, artist or album
 * first goes into the file's ID3 tag. The result tells whether the file took the text, had no tag,
 * or refused it; a refusal leaves the library untouched.
 */
#include "core/library/item_edit.h"

#include "core/library/app_state.h"
#include "core/library/item_model.h"
#include "core/library/list_texts.h"
#include "platform/ascii.h"
#include "readers/id3.h"

namespace korvi {

CellEdit WriteItemCell(AppState& app, const std::string& sDBID, const std::string& columnKey,
                       const std::string& text)
{
    const std::string value(platform::Trim(text, " "));
    const std::string element = EditedElement(columnKey);
    CellEdit result = CellEdit::Written;
    if (GetTypeFromDBID(sDBID) == ItemType::Music) {
        const std::string path = app.gDBDoc.GetDBItemElement(sDBID, "path");
        ID3Tag tag;
        // An ID3v2 tag is read first, otherwise an ID3v1 tag; whichever was found is written back
        // as ID3v2.
        if (path.empty() || (!ReadID3v2Tag(path, tag) && !ReadID3v1Tag(path, tag))) {
            result = CellEdit::Untagged;
        } else {
            if (columnKey == "title")
                tag.Title = value;
            else if (columnKey == "artist")
                tag.Artist = value;
            else if (columnKey == "album")
                tag.Album = value;
            ID3WriteOptions options;
            options.clearReadOnly = true;
            std::string why;
            // The library follows the file: it takes the text only once the tag holds it.
            if (!WriteID3v2Tag(path, tag, options, &why)) {
                WriteLog(app, "Could not write the tag of " + path + ": " + why, "ERROR");
                app.ui().messageBox("Could not write the tag of " + path + ": " + why +
                                        ".\r\n\r\nThe file was left as it was.",
                                    MsgButtons::OK, MsgIcon::Exclamation);
                return CellEdit::Refused;
            }
        }
    }
    // Locked columns map to an empty element, so nothing is stored, yet Written or Untagged is
    // still returned.
    if (!element.empty())
        app.gDBDoc.SetDBItemElement(sDBID, element, value);
    return result;
}

} // namespace korvi
