#include "core/database.h"

#include "core/db_text.h"
#include "platform/atomic_file.h"

#include <fstream>
#include <sstream>
#include <unordered_set>

namespace korvi {

namespace {

constexpr const char* kItem = "dbitem";

bool isItem(pugi::xml_node n)
{
    return n.type() == pugi::node_element && std::string_view(n.name()) == kItem;
}

void setText(pugi::xml_node element, const std::string& stored)
{
    while (pugi::xml_node c = element.first_child())
        element.remove_child(c);
    if (!stored.empty())
        element.append_child(pugi::node_pcdata).set_value(stored.c_str());
}

// Line and column of a byte offset, both counted from 1.
std::string describeOffset(const std::string& text, std::ptrdiff_t offset)
{
    std::size_t line = 1, column = 1;
    for (std::ptrdiff_t i = 0; i < offset && static_cast<std::size_t>(i) < text.size(); ++i) {
        if (text[static_cast<std::size_t>(i)] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

} // namespace

std::string StoredText(pugi::xml_node element)
{
    if (!element)
        return {};
    // The text of every text child, as a DOM's text property gives it.
    std::string out;
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            out += c.value();
    }
    return out;
}

// Value -> items holding it in their first `element` child, in document order. It is
// kept up to date incrementally where the document order is known, and rebuilt with
// one pass over the items when it is not.
class Database::ValueIndex {
public:
    ValueIndex(const Database& db, std::string element) : db_(db), element_(std::move(element)) {}

    const std::string& element() const { return element_; }
    void markDirty() { dirty_ = true; }

    pugi::xml_node first(const std::string& stored) const
    {
        ensure();
        auto it = map_.find(stored);
        return it == map_.end() || it->second.empty() ? pugi::xml_node() : it->second.front();
    }

    void add(pugi::xml_node item, const std::string& stored)
    {
        if (dirty_)
            return;
        auto& list = map_[stored];
        // Appending keeps document order only when the item is the last one.
        if (list.empty() || item == db_.root().last_child())
            list.push_back(item);
        else
            dirty_ = true;
    }

    void remove(pugi::xml_node item, const std::string& stored)
    {
        if (dirty_)
            return;
        auto it = map_.find(stored);
        if (it == map_.end())
            return;
        std::erase(it->second, item);
        if (it->second.empty())
            map_.erase(it);
    }

private:
    void ensure() const
    {
        if (!dirty_)
            return;
        map_.clear();
        for (pugi::xml_node n = db_.root().first_child(); n; n = n.next_sibling()) {
            if (!isItem(n))
                continue;
            pugi::xml_node e = n.child(element_.c_str());
            if (e)
                map_[StoredText(e)].push_back(n);
        }
        dirty_ = false;
    }

    const Database& db_;
    std::string element_;
    mutable bool dirty_ = true;
    mutable std::unordered_map<std::string, std::vector<pugi::xml_node>> map_;
};

Database::Database()
    : byId_(std::make_unique<ValueIndex>(*this, "id")),
      byPath_(std::make_unique<ValueIndex>(*this, "path"))
{}

Database::~Database() = default;

void Database::clear()
{
    doc_.reset();
    rebuildIndexes();
}

void Database::rebuildIndexes()
{
    byId_->markDirty();
    byPath_->markDirty();
    invalidateDistinct();
}

void Database::invalidateDistinct() const
{
    distinct_.clear();
}

DBLoadResult Database::loadString(const std::string& xml)
{
    DBLoadResult result;
    // Whitespace-only text between elements is dropped; the text of elements keeps
    // its leading and trailing blanks.
    pugi::xml_parse_result r =
        doc_.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    rebuildIndexes();
    if (!r) {
        result.error = describeOffset(xml, r.offset) + ": " + r.description();
        doc_.reset();
        return result;
    }
    if (!root() || std::string_view(root().name()) != "file") {
        result.error = "the root element is not <file>";
        doc_.reset();
        return result;
    }
    result.ok = true;
    return result;
}

DBLoadResult Database::load(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        doc_.reset();
        rebuildIndexes();
        return {false, "the file cannot be opened"};
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return loadString(ss.str());
}

std::string Database::toString() const
{
    std::ostringstream ss;
    doc_.save(ss, "", pugi::format_raw, pugi::encoding_utf8);
    return ss.str();
}

bool Database::save(const std::filesystem::path& file, std::string* error) const
{
    return platform::WriteFileAtomic(file, toString(), error);
}

std::size_t Database::itemCount() const
{
    std::size_t n = 0;
    for (pugi::xml_node c = root().first_child(); c; c = c.next_sibling())
        n += isItem(c) ? 1 : 0;
    return n;
}

std::vector<pugi::xml_node> Database::GetDBItemsByType(int iType) const
{
    const std::string want = std::to_string(iType);
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node n = root().first_child(); n; n = n.next_sibling()) {
        if (isItem(n) && StoredText(n.child("type")) == want)
            out.push_back(n);
    }
    return out;
}

void Database::logMissing(const std::string& element, const std::string& id) const
{
    if (log_)
        log_("Element '" + element + "' not found in DB for item " + id, "DB ITEM ERROR");
}

std::string Database::GetNodeElement(pugi::xml_node oNode, const std::string& sElement) const
{
    pugi::xml_node e = oNode.child(sElement.c_str());
    if (e)
        return UnescapeDBText(StoredText(e));
    // A node without an id (a watch folder, a save) names nothing in the log line.
    logMissing(sElement, UnescapeDBText(StoredText(oNode.child("id"))));
    return {};
}

std::string Database::GetDBItemElement(const std::string& sDBID, const std::string& sElement) const
{
    pugi::xml_node e = GetDBItemNode(sDBID).child(sElement.c_str());
    if (e)
        return UnescapeDBText(StoredText(e));
    logMissing(sElement, sDBID);
    return {};
}

std::vector<pugi::xml_node> Database::GetDBItemMemIDs(const std::string& sDBID) const
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node m : GetDBItemNode(sDBID).children("memid"))
        out.push_back(m);
    return out;
}

pugi::xml_node Database::GetDBItemNode(const std::string& sDBID) const
{
    return byId_->first(sDBID);
}

pugi::xml_node Database::FindDBItemByPath(const std::string& sPath) const
{
    return byPath_->first(EscapeDBText(sPath));
}

pugi::xml_node Database::AppendDBItem()
{
    return root().append_child(kItem);
}

void Database::RemoveDBItem(const std::string& sDBID)
{
    pugi::xml_node item = GetDBItemNode(sDBID);
    if (!item)
        return;
    for (ValueIndex* index : {byId_.get(), byPath_.get()}) {
        pugi::xml_node e = item.child(index->element().c_str());
        if (e)
            index->remove(item, StoredText(e));
    }
    root().remove_child(item);
    invalidateDistinct();
}

void Database::noteValueChange(pugi::xml_node item, const std::string& element,
                               const std::string& oldStored, const std::string& newStored)
{
    if (!isItem(item) || item.parent() != root())
        return;
    distinct_.erase(element);
    for (ValueIndex* index : {byId_.get(), byPath_.get()}) {
        if (index->element() != element)
            continue;
        index->remove(item, oldStored);
        index->add(item, newStored);
    }
}

void Database::SetNodeElement(pugi::xml_node oNode, const std::string& sElement,
                              const std::string& sValue)
{
    if (!oNode)
        return;
    pugi::xml_node e = oNode.child(sElement.c_str());
    const bool existed = static_cast<bool>(e);
    std::string oldStored = existed ? StoredText(e) : std::string();
    if (!existed)
        e = oNode.append_child(sElement.c_str());
    const std::string stored = EscapeDBText(sValue);
    setText(e, stored);
    if (!existed) {
        // A newly created first child: nothing to take out of the index.
        if (isItem(oNode) && oNode.parent() == root()) {
            distinct_.erase(sElement);
            for (ValueIndex* index : {byId_.get(), byPath_.get()})
                if (index->element() == sElement)
                    index->add(oNode, stored);
        }
    } else if (oldStored != stored) {
        noteValueChange(oNode, sElement, oldStored, stored);
    }
}

void Database::SetDBItemElement(const std::string& sDBID, const std::string& sElement,
                                const std::string& sValue)
{
    pugi::xml_node item = GetDBItemNode(sDBID);
    if (item)
        SetNodeElement(item, sElement, sValue);
}

void Database::AppendRawElement(pugi::xml_node oNode, const std::string& sElement,
                                const std::string& sValue)
{
    if (!oNode)
        return;
    pugi::xml_node e = oNode.append_child(sElement.c_str());
    setText(e, sValue);
    if (isItem(oNode)) {
        distinct_.erase(sElement);
        for (ValueIndex* index : {byId_.get(), byPath_.get()})
            if (index->element() == sElement)
                index->markDirty();
    }
}

void Database::RemoveElement(pugi::xml_node oNode, pugi::xml_node child)
{
    if (!oNode || !child || child.parent() != oNode)
        return;
    const std::string name = child.name();
    oNode.remove_child(child);
    if (isItem(oNode)) {
        distinct_.erase(name);
        for (ValueIndex* index : {byId_.get(), byPath_.get()})
            if (index->element() == name)
                index->markDirty();
    }
}

std::vector<pugi::xml_node> Database::GetDistinctElementNodes(int iType,
                                                              const std::string& sElement) const
{
    auto it = distinct_.find(sElement);
    if (it == distinct_.end()) {
        // One pass: an item counts when none of its values occurred in an earlier item.
        std::vector<pugi::xml_node> firsts;
        std::unordered_set<std::string> seen;
        for (pugi::xml_node n = root().first_child(); n; n = n.next_sibling()) {
            if (!isItem(n))
                continue;
            bool any = false, fresh = true;
            for (pugi::xml_node e : n.children(sElement.c_str())) {
                any = true;
                if (seen.count(StoredText(e)))
                    fresh = false;
            }
            if (!any)
                continue;
            if (fresh)
                firsts.push_back(n);
            for (pugi::xml_node e : n.children(sElement.c_str()))
                seen.insert(StoredText(e));
        }
        it = distinct_.emplace(sElement, std::move(firsts)).first;
    }
    const std::string want = std::to_string(iType);
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node n : it->second) {
        bool typed = false;
        for (pugi::xml_node t : n.children("type"))
            typed = typed || StoredText(t) == want;
        if (!typed)
            continue;
        for (pugi::xml_node e : n.children(sElement.c_str()))
            out.push_back(e);
    }
    return out;
}

} // namespace korvi
