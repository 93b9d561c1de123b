#include "core/library/item_edit.h"

#include "core/library/app_state.h"
#include "core/library/item_model.h"
#include "core/library/list_texts.h"
#include "platform/ascii.h"
#include "readers/id3.h"

namespace korvi {

bool WriteItemCell(AppState& app, const std::string& sDBID, const std::string& columnKey,
                   const std::string& text)
{
    const std::string value(platform::Trim(text, " "));
    const std::string element = EditedElement(columnKey);
    if (!element.empty())
        app.gDBDoc.SetDBItemElement(sDBID, element, value);
    if (GetTypeFromDBID(sDBID) != ItemType::Music)
        return true;

    const std::string path = app.gDBDoc.GetDBItemElement(sDBID, "path");
    ID3Tag tag;
    if (path.empty() || (!ReadID3v2Tag(path, tag) && !ReadID3v1Tag(path, tag)))
        return false;
    if (columnKey == "title")
        tag.Title = value;
    else if (columnKey == "artist")
        tag.Artist = value;
    else if (columnKey == "album")
        tag.Album = value;
    ID3WriteOptions options;
    options.clearReadOnly = true;
    if (!WriteID3v2Tag(path, tag, options))
        WriteLog(app, "Could not write the tag of " + path, "ERROR");
    return true;
}

} // namespace korvi
