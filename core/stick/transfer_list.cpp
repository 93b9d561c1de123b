/*
 * Keeps the transfer list as three members held in step: rows_ keeps the order, ids_ answers
 * contains in constant time, and totalBytes_ is the running sum of the row sizes. append,
 * removeRange and clear each update all three together. rowFor only checks and builds a row
 * without changing the list, so a caller asks rowFor and then passes the row to append.
 */
#include "core/stick/transfer_list.h"

#include "core/library/database.h"
#include "core/library/db_text.h"
#include "core/library/item_model.h"

#include <algorithm>
#include <cmath>

namespace korvi {

bool TransferListTakesType(int type)
{
    switch (TypeFromCode(type)) {
    case ItemType::Photo:
    case ItemType::Magazine:
    case ItemType::PhotoAlbum:
    case ItemType::Video:
    case ItemType::VideoSeries:
    case ItemType::Music:
    case ItemType::Playlist:
    case ItemType::Homebrew:
    case ItemType::Save:
    case ItemType::Demo:
        return true;
    default:
        return false;
    }
}

std::optional<std::uint64_t> StoredSizeBytes(const std::string& text)
{
    // Past 2^53 bytes a stored number is no file size (nor exact any more).
    const std::optional<double> v = ParseStoredNumber(text);
    // The negated test also turns away NaN, which fails every comparison.
    if (!v || !(*v >= 0 && *v <= 9007199254740992.0))
        return std::nullopt;
    // Rounds the exponent form to whole bytes: "1.234568E+08" gives 123456800.
    return static_cast<std::uint64_t>(std::nearbyint(*v));
}

std::optional<TransferRow> TransferList::rowFor(const Database& db, const std::string& sDBID,
                                                std::optional<std::uint64_t> freeBytes,
                                                TransferError& refusal) const
{
    TransferRow row;
    row.id = sDBID;
    row.type = TypeCode(GetTypeFromDBID(sDBID));
    const std::string name = db.GetDBItemElement(sDBID, "name");
    // Records the refusal and returns nullopt, so each failed check ends rowFor in one step.
    auto refuse = [&](int reason, std::string text) {
        refusal = {std::move(text), reason};
        return std::nullopt;
    };
    // Reason 2 names the file; a group has none, so its name stands in.
    auto alreadyListed = [&] {
        // The path is read only when the node has a path child; an empty path falls back to the
        // name.
        std::string path = db.GetDBItemNode(sDBID).child("path")
                               ? db.GetDBItemElement(sDBID, "path")
                               : std::string();
        return refuse(TransferErrorReason::AlreadyInList, path.empty() ? name : path);
    };

    if (contains(sDBID) || !TransferListTakesType(row.type))
        return alreadyListed();
    const std::optional<std::uint64_t> bytes = StoredSizeBytes(db.GetDBItemElement(sDBID, "size"));
    if (!bytes)
        return alreadyListed();
    row.bytes = *bytes;
    if (freeBytes) {
        // need = item + listed, without wrapping round.
        const bool fits = row.bytes <= *freeBytes && totalBytes_ <= *freeBytes - row.bytes;
        if (!fits)
            return refuse(TransferErrorReason::NoSpace, name);
    }
    row.text = name;
    // An item without an artist still gets the separator, as in "Song - ".
    if (TypeFromCode(row.type) == ItemType::Music)
        row.text += " - " + db.GetDBItemElement(sDBID, "artist");
    return row;
}

void TransferList::append(TransferRow row)
{
    totalBytes_ += row.bytes;
    ids_.insert(row.id);
    rows_.push_back(std::move(row));
}

void TransferList::removeRange(std::size_t first, std::size_t count)
{
    if (first >= rows_.size())
        return;
    const auto begin = rows_.begin() + static_cast<std::ptrdiff_t>(first);
    // Clamps count to what is left: 5 rows, first 3 and count 10 removes 2.
    const auto end = begin + static_cast<std::ptrdiff_t>(std::min(count, rows_.size() - first));
    for (auto r = begin; r != end; ++r) {
        ids_.erase(r->id);
        totalBytes_ -= r->bytes;
    }
    rows_.erase(begin, end);
}

void TransferList::clear()
{
    rows_.clear();
    ids_.clear();
    totalBytes_ = 0;
}

std::vector<std::string> TransferList::FormSyncList() const
{
    if (rows_.empty())
        return {std::string()};
    std::vector<std::string> ids;
    ids.reserve(rows_.size());
    for (const TransferRow& r : rows_)
        ids.push_back(r.id);
    return ids;
}

} // namespace korvi
