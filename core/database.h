#pragma once
// The library database: the one in-memory XML document of db.xml and the access
// routines every part of the program reads and changes the library through.
//
// Lookups by id and by path, and the distinct-value lists, use indexes kept here, so
// they do not walk the document. Every change to a `dbitem` goes through this class
// (AppendDBItem, SetDBItemElement, SetNodeElement, RemoveDBItem) to keep them true.

#include <pugixml.hpp>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvi {

struct DBLoadResult {
    bool ok = false;
    std::string error; // "line L, column C: description" when ok is false
};

class Database {
public:
    using LogFn = std::function<void(const std::string& message, const std::string& category)>;

    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Where "DB ITEM ERROR" lines go.
    void setLog(LogFn log) { log_ = std::move(log); }

    DBLoadResult load(const std::filesystem::path& file);
    DBLoadResult loadString(const std::string& xml);
    // Written atomically; on failure the old file stays and `error` says why.
    bool save(const std::filesystem::path& file, std::string* error = nullptr) const;
    std::string toString() const;
    void clear();

    pugi::xml_document& doc() { return doc_; }
    const pugi::xml_document& doc() const { return doc_; }
    // The document element, `file`.
    pugi::xml_node root() const { return doc_.document_element(); }

    // Items of a type, in document order.
    std::vector<pugi::xml_node> GetDBItemsByType(int iType) const;
    // The text of `sElement` under `oNode`, unescaped; missing: logged, empty text.
    std::string GetNodeElement(pugi::xml_node oNode, const std::string& sElement) const;
    std::string GetDBItemElement(const std::string& sDBID, const std::string& sElement) const;
    std::vector<pugi::xml_node> GetDBItemMemIDs(const std::string& sDBID) const;
    pugi::xml_node GetDBItemNode(const std::string& sDBID) const;
    void RemoveDBItem(const std::string& sDBID);
    void SetDBItemElement(const std::string& sDBID, const std::string& sElement,
                          const std::string& sValue);
    void SetNodeElement(pugi::xml_node oNode, const std::string& sElement,
                        const std::string& sValue);
    // Appends an element's text as it is (the `memid` texts, which need no escaping).
    void AppendRawElement(pugi::xml_node oNode, const std::string& sElement,
                          const std::string& sValue);
    // Removes one child element of an item (a `memid`), keeping the indexes true.
    void RemoveElement(pugi::xml_node oNode, pugi::xml_node child);
    // The `sElement` element of each item of type `iType` whose value no earlier item
    // (of any type) has, in document order.
    std::vector<pugi::xml_node> GetDistinctElementNodes(int iType,
                                                        const std::string& sElement) const;

    // A new, empty `dbitem` appended as the last child of the document element.
    pugi::xml_node AppendDBItem();
    // The first item, in document order, whose stored `path` is `sPath` (raw path; it
    // is compared in its stored, escaped form).
    pugi::xml_node FindDBItemByPath(const std::string& sPath) const;
    std::size_t itemCount() const;

private:
    class ValueIndex;

    void rebuildIndexes();
    void noteValueChange(pugi::xml_node item, const std::string& element,
                         const std::string& oldStored, const std::string& newStored);
    void invalidateDistinct() const;
    void logMissing(const std::string& element, const std::string& id) const;

    pugi::xml_document doc_;
    LogFn log_;
    std::unique_ptr<ValueIndex> byId_;
    std::unique_ptr<ValueIndex> byPath_;
    // Per element name: the first item node of each distinct value, in document order.
    mutable std::unordered_map<std::string, std::vector<pugi::xml_node>> distinct_;
};

// The text of an element as stored (escaped), or empty.
std::string StoredText(pugi::xml_node element);

} // namespace korvi
