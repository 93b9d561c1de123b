#include "core/library/item_model.h"

#include "core/library/app_state.h"
#include "core/library/db_text.h"
#include "core/library/file_routines.h"
#include "platform/text.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace korvi {

namespace {

bool usable(char32_t c)
{
    return c != U'\'' && c != U' ';
}

// Appends five usable characters read from the front of `w` (or, with `reverse`, from
// its end); once the text runs out its outermost character repeats. When that character
// is not usable the part stays shorter, so the scan always ends.
void appendFivePart(std::string& out, const std::u32string& w, bool reverse)
{
    int count = 0;
    for (std::size_t i = 0; i < w.size() && count < 5; ++i) {
        char32_t c = reverse ? w[w.size() - 1 - i] : w[i];
        if (usable(c)) {
            platform::AppendUtf8(out, c);
            ++count;
        }
    }
    if (!w.empty()) {
        char32_t edge = reverse ? w.front() : w.back();
        for (; count < 5 && usable(edge); ++count)
            platform::AppendUtf8(out, edge);
    }
}

} // namespace

std::string DBIDPrefix(ItemType iType)
{
    const ItemTypeInfo& row = ItemTypeRow(iType);
    return row.makesIds ? std::string(row.idPrefix) : std::string();
}

std::string GenerateDBID(AppState& app, const std::string& sText, ItemType iType)
{
    std::optional<std::uint64_t> size;
    if (ItemTypeRow(iType).idBody == IdBody::FileAndSize) {
        std::error_code ec;
        const auto bytes = std::filesystem::file_size(sText, ec);
        size = ec ? 0 : bytes;
    }
    return GenerateDBID(app, sText, iType, size);
}

std::string GenerateDBID(AppState& app, const std::string& sText, ItemType iType,
                         std::optional<std::uint64_t> fileSize)
{
    const IdBody kind = ItemTypeRow(iType).idBody;
    std::string head = DBIDPrefix(iType);
    head += '_';
    if (kind != IdBody::None) {
        const bool file = kind == IdBody::FileAndSize;
        // From the text as the library stores it: an id with a character the document
        // cannot hold would be stored without it and name no item.
        const std::u32string w = platform::Utf8ToCodePoints(
            XmlSafeText(file ? RemoveExtension(GetFileName(sText)) : sText));
        appendFivePart(head, w, false);
        appendFivePart(head, w, true);
        if (file) {
            // The first five digits of the size, zeros in front of a shorter one.
            const std::string digits = std::to_string(fileSize.value_or(0));
            const std::size_t n = std::min<std::size_t>(digits.size(), 5);
            head.append(5 - n, '0');
            head.append(digits, 0, n);
        }
    }
    std::string id;
    for (;;) {
        id = head;
        id += RandomString(app.rng, 10);
        if (!IsDBIDUsed(app, id))
            return id;
    }
}

bool IsDBIDUsed(AppState& app, const std::string& sDBID)
{
    if (!app.gDBDoc.GetDBItemNode(sDBID))
        return false;
    WriteLog(app, "Attempt to assign used DBID - " + sDBID, "ERROR");
    return true;
}

ItemType GetTypeFromDBID(const std::string& sDBID)
{
    if (sDBID.empty())
        return ItemType::None;
    char third = sDBID.size() >= 3 ? sDBID[2] : sDBID.back();
    if (third != '_')
        return ItemType::None;
    const std::string_view prefix = std::string_view(sDBID).substr(0, 2);
    for (const ItemTypeInfo& row : kItemTypes)
        if (row.idPrefix == prefix)
            return row.type;
    return ItemType::Photo;
}

} // namespace korvi
