#pragma once
// The transfer list: the library items the user has gathered for sending to the memory
// stick, in the order they were added, each at most once, with the sum of their sizes.
//
// While a stick is connected an item is refused when the listed items and it would no
// longer fit into the stick's free space (exactly filling it is fine). Sizes are whole
// bytes summed in 64 bits (a size is at most 2^53, so no sum of a list wraps); each row
// keeps the size its item had when it was added.

#include "core/library/transfer_errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace korvi {

class Database;

struct TransferRow {
    std::string id;
    int type = -1;    // the item type its id names
    std::string text; // the item's name; "name - artist" for music
    std::uint64_t bytes = 0;
};

// Whether the list has a picture for items of this type (and so takes them): photos,
// magazines, photo albums, videos, video series, music, playlists, homebrew, saves and
// demos.
bool TransferListTakesType(int type);

// A stored size as whole bytes; nullopt when it is missing, not a number, negative or
// past 2^53.
// Group sizes are stored in exponent form ("1.234568E+08").
std::optional<std::uint64_t> StoredSizeBytes(const std::string& text);

class TransferList {
public:
    // The row `sDBID` would get, or nullopt with the refusal in `refusal`:
    // - already listed, of a type without a picture, or without a size that is a
    //   number: reason 2 (already in the list) with the item's path;
    // - with `freeBytes` given (a stick is connected), when the listed bytes and the
    //   item's exceed it: reason 4 (no space) with the item's name.
    // A refusal with an empty text (an id that names no item) is nothing to report.
    std::optional<TransferRow> rowFor(const Database& db, const std::string& sDBID,
                                      std::optional<std::uint64_t> freeBytes,
                                      TransferError& refusal) const;
    void append(TransferRow row);
    // Removes `count` rows from `first` on (fewer at the end of the list).
    void removeRange(std::size_t first, std::size_t count);
    void clear();

    const std::vector<TransferRow>& rows() const { return rows_; }
    std::size_t size() const { return rows_.size(); }
    bool contains(const std::string& sDBID) const { return ids_.count(sDBID) != 0; }

    // The ids in row order; one empty entry when the list is empty.
    std::vector<std::string> FormSyncList() const;
    // The total size of the listed items in bytes.
    std::uint64_t GetSizeOfSyncList() const { return totalBytes_; }

private:
    std::vector<TransferRow> rows_;
    std::unordered_set<std::string> ids_;
    std::uint64_t totalBytes_ = 0;
};

} // namespace korvi
