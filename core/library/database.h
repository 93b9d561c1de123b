#pragma once
// The library database: the one in-memory XML document of db.xml and the access
// routines every part of the program reads and changes the library through.
//
// The database remembers the file it was loaded from and saves back to it. Lookups by
// id and by path, the groups that list an item, and the distinct-value lists use
// indexes kept here, so they do not walk the document. Every change to a `dbitem`
// goes through this class (AppendDBItem, SetDBItemElement, SetNodeElement,
// AppendElement, AppendMember, RemoveElement, RemoveDBItem) to keep them true.

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvi {

class LineMarks;

struct DBLoadResult {
    bool ok = false;
    // Why the load failed: "line L, column C: description" for a broken document, or
    // what is wrong with the file itself.
    std::string error;
};

// One element of an item made in one go (Database::AppendDBItem): its name and its
// value as the program sets it.
struct ItemField {
    const char* element;
    std::string_view value;
};

// The lists of supported file extensions.
enum class FormatList { Music, Photo, Video };

class Database {
public:
    using LogFn = std::function<void(const std::string& message, const std::string& category)>;

    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Where "DB ITEM ERROR" lines go.
    void setLog(LogFn log) { log_ = std::move(log); }

    // Loads `file` and remembers it as the file save() writes.
    DBLoadResult load(const std::filesystem::path& file);
    DBLoadResult loadString(const std::string& xml);
    // The file of the last load; empty after loadString.
    const std::filesystem::path& path() const { return path_; }
    // Writes the document to the file it was loaded from, atomically and through a
    // symbolic link to its target. A file the user made read-only is not replaced. On
    // failure the old file stays and `error` says why.
    bool save(std::string* error = nullptr) const;
    bool saveAs(const std::filesystem::path& file, std::string* error = nullptr) const;
    std::string toString() const;
    // Writes `text`, a document from toString(), to `file` as saveAs writes the
    // document. Touches no document: a worker thread may call it.
    static bool SaveText(const std::filesystem::path& file, std::string_view text,
                         std::string* error = nullptr);
    void clear();

    // Counts the changes made through this class, so that the automatic save sees that
    // the library changed. Code that edits a section directly (watch folders, library
    // saves) calls noteChanged().
    std::uint64_t changeCount() const { return changes_; }
    void noteChanged()
    {
        ++changes_;
        byType_.clear();
    }

    // An item node handed out stays valid until its item is removed or the document is
    // cleared or loaded again. A holder of many of them (a list of the whole library)
    // registers here to be told just before that happens, and trades them for ids then.
    // Returns the token to unregister with.
    int watchItemsGoing(std::function<void()> before) const;
    void unwatchItemsGoing(int token) const;

    // The document element, `file`.
    pugi::xml_node root() const { return doc_.document_element(); }

    // The sections of the document element; an empty node when the section is missing.
    pugi::xml_node options() const { return root().child("options"); }
    pugi::xml_node watch() const { return root().child("watch"); }
    pugi::xml_node saves() const { return root().child("saves"); }
    // The options section, made as the first child when the document has none.
    pugi::xml_node ensureOptions();
    // The extensions of one list, in document order, as stored.
    std::vector<std::string> supportedFormats(FormatList list) const;

    // Items of a type, in document order.
    std::vector<pugi::xml_node> GetDBItemsByType(int iType) const;
    // The text of `sElement` under `oNode`, unescaped; missing: logged, empty text.
    std::string GetNodeElement(pugi::xml_node oNode, const std::string& sElement) const;
    std::string GetDBItemElement(const std::string& sDBID, const std::string& sElement) const;
    std::vector<pugi::xml_node> GetDBItemMemIDs(const std::string& sDBID) const;
    pugi::xml_node GetDBItemNode(const std::string& sDBID) const;
    void RemoveDBItem(const std::string& sDBID);
    // Removes items of the document (each given once) in one go: the holders of item
    // nodes are told once, and each item costs the same however many go.
    void RemoveDBItems(std::span<const pugi::xml_node> items);
    void SetDBItemElement(const std::string& sDBID, const std::string& sElement,
                          std::string_view sValue);
    void SetNodeElement(pugi::xml_node oNode, const std::string& sElement, std::string_view sValue);
    // Appends a new `sElement` child with the value, stored escaped.
    void AppendElement(pugi::xml_node oNode, const std::string& sElement, std::string_view sValue);
    // Appends `sMemberID` to the group's `memid` list.
    void AppendMember(pugi::xml_node group, const std::string& sMemberID);
    // The groups whose `memid` lists name the item, once per listing.
    std::vector<pugi::xml_node> GroupsListing(const std::string& sMemberID) const;
    // Removes one child element of an item (a `memid`), keeping the indexes true.
    void RemoveElement(pugi::xml_node oNode, pugi::xml_node child);
    // The `sElement` element of each item of type `iType` whose value no earlier item
    // (of any type) has, in document order.
    std::vector<pugi::xml_node> GetDistinctElementNodes(int iType,
                                                        const std::string& sElement) const;
    // Works out the distinct values of several elements in one pass over the items, for
    // the GetDistinctElementNodes calls that follow.
    void PrepareDistinct(const std::vector<std::string>& elements) const;

    // A new, empty `dbitem` appended as the last child of the document element.
    pugi::xml_node AppendDBItem();
    // Makes room in the id and path indexes for `more` items about to be appended.
    void reserveItems(std::size_t more);
    // A new `dbitem` appended as the last child of the document element, holding one
    // element per field in that order, its value stored escaped (an empty value gives an
    // empty element): AppendElement for each field on a new item, in one go.
    pugi::xml_node AppendDBItem(std::span<const ItemField> fields);
    // The first item, in document order, whose `path` reads back as `sPath`.
    pugi::xml_node FindDBItemByPath(const std::string& sPath) const;
    std::size_t itemCount() const;

private:
    class ValueIndex;
    class TypeLists;

    // Parses a buffer from pugixml's allocator, which the document takes over; `marks`
    // and `reread` (the original bytes of a range) place an error in the original text.
    DBLoadResult parse(char* buffer, std::size_t size, const LineMarks& marks,
                       const std::function<bool(std::size_t, std::size_t, std::string&)>& reread);
    void rebuildIndexes();
    // The index kept for elements of that name; `first`: the element is (was) the first
    // of its name in its item.
    ValueIndex* indexFor(std::string_view element, bool first) const;
    // The value of an element changed in some item: its distinct list is out of date.
    void valuesChanged(std::string_view element);
    // The same, for element `e` of an item, now holding `stored`: its column follows.
    void valueChanged(pugi::xml_node e, std::string_view stored);
    // Elements of that name were added or removed: its distinct list and its column are
    // out of date.
    void elementsChanged(std::string_view element);
    // The items of each stored type text, in document order, gathered in one pass.
    const std::vector<pugi::xml_node>& itemsOfType(std::string_view type) const;
    bool indexed(pugi::xml_node item) const;
    // Tells the watchers that item nodes are about to be freed.
    void itemsGoing() const;
    void logMissing(const std::string& element, const std::string& id) const;

    pugi::xml_document doc_;
    std::filesystem::path path_;
    LogFn log_;
    std::unique_ptr<ValueIndex> byId_;
    std::unique_ptr<ValueIndex> byPath_;
    std::unique_ptr<ValueIndex> byMember_;
    // Per element name: the first item node of each distinct value, in document order.
    mutable std::unordered_map<std::string, std::vector<pugi::xml_node>> distinct_;
    // Per element name whose values were edited: its elements and their values, so that
    // the next distinct list after an edit comes from there instead of a walk over the
    // whole document.
    struct Column;
    mutable std::unordered_map<std::string, std::unique_ptr<Column>> columns_;
    // The names whose values were edited and that have no column yet.
    mutable std::vector<std::string> wantColumns_;
    // Per stored text of the first `type` element: the items, in document order. Empty
    // until asked for, and emptied by any change to an item's type or to the items.
    mutable std::vector<std::pair<std::string, std::vector<pugi::xml_node>>> byType_;
    std::uint64_t changes_ = 0;
    mutable std::vector<std::pair<int, std::function<void()>>> itemWatchers_;
    mutable int lastWatch_ = 0;
};

// The text of an element as stored (escaped), or empty.
std::string StoredText(pugi::xml_node element);
// The text of an element as the program set it (unescaped), or empty.
std::string ElementText(pugi::xml_node element);

} // namespace korvi
