/*
 * Holds the library's XML document and keeps lookup indexes over it. Loading reads a whole file
 * (or copies a string) into a buffer from pugixml's allocator, parses it in place and requires a
 * `file` root; saving streams the document through a writer that turns carriage returns into
 * references and hands it, in pieces, to an atomic file. The id, path and memid lookups go through
 * ValueIndex objects that start dirty and rebuild with one pass on first use. The setters and
 * removers update them through noteAdded and noteRemoved, or mark them dirty when document order
 * cannot be kept. Distinct-value lists are cached per element name and dropped when that element
 * changes, and wholesale on item removal, clear and load.
 */
#include "core/database.h"

#include "core/db_text.h"
#include "platform/atomic_file.h"
#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace korvi {

namespace {

constexpr const char* kItem = "dbitem";

// Whitespace-only text between elements is dropped; the text of an element is kept
// whole, also when it is made only of blanks. The declaration is kept as it was.
constexpr unsigned kParseFlags =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single;
// No indentation or line breaks between elements; a document without a declaration
// gets none.
constexpr unsigned kFormatFlags = pugi::format_raw | pugi::format_no_declaration;

// Only element nodes named `dbitem` count. Other children of the root, such as the `options`
// element or the format sections, are skipped by every walk and by every index.
bool isItem(pugi::xml_node n)
{
    return n.type() == pugi::node_element && std::string_view(n.name()) == kItem;
}

// Every child (text, CDATA or nested element) is dropped first, so a new value replaces whatever
// the element held. An empty value leaves the element with no text node at all.
void setText(pugi::xml_node element, const std::string& stored)
{
    while (pugi::xml_node c = element.first_child())
        element.remove_child(c);
    if (!stored.empty())
        element.append_child(pugi::node_pcdata).set_value(stored.c_str());
}

// The stored form of a value the program sets.
std::string storedForm(const std::string& value)
{
    return EscapeDBText(XmlSafeText(value));
}

// The value an index files a stored text under: the text as it reads back.
std::string indexKey(const std::string& stored)
{
    // Lookups pass the plain value, so the key must be what the stored text reads back as. A
    // stored text without '#' is used as it is, and only one holding '#' goes through
    // UnescapeDBText.
    return stored.find('#') == std::string::npos ? stored : UnescapeDBText(stored);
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

// pugixml's output with every carriage return written as a character reference: a
// raw one would read back as a line end, and the text would change. Collected into a
// text, or passed on to a file in large pieces.
class TextWriter final : public pugi::xml_writer {
public:
    explicit TextWriter(std::string& out, platform::AtomicFile* file = nullptr)
        : out_(out), file_(file)
    {}

    // pugixml hands output in pieces of any size. Each '\r' is replaced in place, so "a\rb"
    // appends "a&#13;b". With a file, the collected text is passed on once it reaches kChunk.
    void write(const void* data, std::size_t size) override
    {
        const char* p = static_cast<const char*>(data);
        const char* end = p + size;
        while (p < end) {
            const auto* cr = static_cast<const char*>(std::memchr(p, '\r', end - p));
            const char* stop = cr ? cr : end;
            out_.append(p, stop);
            if (cr)
                out_ += "&#13;";
            p = cr ? cr + 1 : end;
        }
        if (file_ && out_.size() >= kChunk)
            flush();
    }

    // Only meaningful with a file set; toString's writer never calls it. The buffer is cleared
    // even when the write fails, and the result is the file write's.
    bool flush()
    {
        bool ok = file_->write(out_.data(), out_.size());
        out_.clear();
        return ok;
    }

private:
    // 262144 bytes collected before each write to the file.
    static constexpr std::size_t kChunk = 1 << 18;
    std::string& out_;
    platform::AtomicFile* file_;
};

// Reads the whole of a regular file into a buffer from pugixml's allocator, so the
// document can take it over. Empty `error` on success.
char* readWhole(const std::filesystem::path& file, std::size_t& size, std::string& error)
{
    // O_NONBLOCK keeps the open of a FIFO or device from waiting, since such files are rejected by
    // the fstat checks that follow.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno == ENOENT ? "the file does not exist"
                                : std::string("the file cannot be read: ") + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    char* buffer = nullptr;
    if (::fstat(fd, &st) != 0) {
        error = std::string("the file cannot be read: ") + std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        error = "it is a folder, not a file";
    } else if (!S_ISREG(st.st_mode)) {
        error = "it is not a regular file";
    } else {
        const auto want = static_cast<std::size_t>(st.st_size);
        // The buffer comes from pugixml's allocator because the document takes it over through
        // load_buffer_inplace_own and frees it itself. An empty file still asks for 1 byte, so a
        // null result means only that memory ran out.
        buffer = static_cast<char*>(pugi::get_memory_allocation_function()(want ? want : 1));
        size = 0;
        if (buffer) {
            // errno is cleared so that a short read with errno still zero counts as success, with
            // `size` the bytes actually read. Only a read that set errno fails and frees the
            // buffer.
            errno = 0;
            size = static_cast<std::size_t>(platform::ReadAt(fd, buffer, want, 0));
            if (size < want && errno != 0) {
                error = std::string("the file cannot be read: ") + std::strerror(errno);
                pugi::get_memory_deallocation_function()(buffer);
                buffer = nullptr;
            }
        }
        // A null buffer with no error set can only come from the failed allocation.
        if (!buffer && error.empty())
            error = "not enough memory to read the file";
    }
    ::close(fd);
    return buffer;
}

} // namespace

// A null element gives empty text, so a missing child reads the same as an empty one. Nested
// elements and comments add nothing.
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

std::string ElementText(pugi::xml_node element)
{
    return UnescapeDBText(StoredText(element));
}

// Value (as it reads back) -> items holding it, in document order. An index covers the
// first `element` child of each item or, with `every`, all of them (one entry per
// child). It is kept up to date incrementally where the document order is known, and
// rebuilt with one pass over the items when it is not.
class Database::ValueIndex {
public:
    // An index starts dirty, so the first lookup builds it from the document.
    ValueIndex(const Database& db, std::string element, bool every)
        : db_(db), element_(std::move(element)), every_(every)
    {}

    const std::string& element() const { return element_; }
    bool every() const { return every_; }
    void markDirty() { dirty_ = true; }

    const std::vector<pugi::xml_node>* find(const std::string& value) const
    {
        ensure();
        auto it = map_.find(value);
        return it == map_.end() ? nullptr : &it->second;
    }

    pugi::xml_node first(const std::string& value) const
    {
        const auto* list = find(value);
        return list && !list->empty() ? list->front() : pugi::xml_node();
    }

    // While dirty, nothing is recorded, since ensure rebuilds everything anyway. A single-valued
    // index must keep each list in document order so that first() gives the earliest item.
    // Example: id "7" is held by item A and is then set on an item in the middle of the document;
    // appending would put it after A regardless of position, so the index is marked dirty and
    // rebuilt at the next lookup.
    void add(pugi::xml_node item, const std::string& stored)
    {
        if (dirty_)
            return;
        auto& list = map_[indexKey(stored)];
        // Appending keeps document order only when the item is the last one; the
        // groups listing an item are wanted in no particular order.
        if (every_ || list.empty() || item == db_.root().last_child())
            list.push_back(item);
        else
            dirty_ = true;
    }

    // Only one matching entry is erased per call, so an item with two equal memids keeps one entry
    // after one removal. An emptied list is erased, so find reports null rather than an empty
    // list.
    void remove(pugi::xml_node item, const std::string& stored)
    {
        if (dirty_)
            return;
        auto it = map_.find(indexKey(stored));
        if (it == map_.end())
            return;
        auto at = std::find(it->second.begin(), it->second.end(), item);
        if (at != it->second.end())
            it->second.erase(at);
        if (it->second.empty())
            map_.erase(it);
    }

private:
    // Const because lookups are const, and the map and flag are mutable. The single-valued index
    // takes only the first child of its name from each item.
    void ensure() const
    {
        if (!dirty_)
            return;
        map_.clear();
        for (pugi::xml_node n = db_.root().first_child(); n; n = n.next_sibling()) {
            if (!isItem(n))
                continue;
            if (!every_) {
                pugi::xml_node e = n.child(element_.c_str());
                if (e)
                    map_[indexKey(StoredText(e))].push_back(n);
                continue;
            }
            for (pugi::xml_node e : n.children(element_.c_str()))
                map_[indexKey(StoredText(e))].push_back(n);
        }
        dirty_ = false;
    }

    const Database& db_;
    std::string element_;
    bool every_;
    mutable bool dirty_ = true;
    mutable std::unordered_map<std::string, std::vector<pugi::xml_node>> map_;
};

// Members are indexed with `every`, so a group appears once under each memid it holds.
Database::Database()
    : byId_(std::make_unique<ValueIndex>(*this, "id", false)),
      byPath_(std::make_unique<ValueIndex>(*this, "path", false)),
      byMember_(std::make_unique<ValueIndex>(*this, "memid", true))
{}

Database::~Database() = default;

// The indexes and the distinct cache hold node handles into the document, so they are dropped
// together with it.
void Database::clear()
{
    doc_.reset();
    rebuildIndexes();
}

void Database::rebuildIndexes()
{
    for (ValueIndex* index : {byId_.get(), byPath_.get(), byMember_.get()})
        index->markDirty();
    distinct_.clear();
}

// The indexes are dirtied before the document is replaced. The buffer is handed to the document in
// every case. `text` is called only on a parse error, so the text for the line count is made only
// then. On any failure the document is reset, not left half-built.
DBLoadResult Database::parse(char* buffer, std::size_t size,
                             const std::function<std::string()>& text)
{
    DBLoadResult result;
    rebuildIndexes();
    pugi::xml_parse_result r =
        doc_.load_buffer_inplace_own(buffer, size, kParseFlags, pugi::encoding_utf8);
    if (!r) {
        doc_.reset();
        result.error = describeOffset(text(), r.offset) + ": " + r.description();
        return result;
    }
    if (!root() || std::string_view(root().name()) != "file") {
        doc_.reset();
        result.error = "the root element is not <file>";
        return result;
    }
    result.ok = true;
    return result;
}

// With the path cleared, save() refuses this document until it is saved to a named file. The parse
// is given `xml.size()` bytes, and the text for the line count is the original string, since the
// buffer is changed by the parse.
DBLoadResult Database::loadString(const std::string& xml)
{
    path_.clear();
    auto* buffer = static_cast<char*>(pugi::get_memory_allocation_function()(xml.size() + 1));
    if (!buffer)
        return {false, "not enough memory to load the database"};
    std::memcpy(buffer, xml.data(), xml.size());
    return parse(buffer, xml.size(), [&] { return xml; });
}

DBLoadResult Database::load(const std::filesystem::path& file)
{
    // The path is set before reading, so it stays set even when the load fails.
    path_ = file;
    doc_.reset();
    rebuildIndexes();
    std::size_t size = 0;
    std::string error;
    char* buffer = readWhole(file, size, error);
    if (!buffer)
        return {false, error};
    // The parse changes the buffer, so a broken line is counted in the file itself.
    return parse(buffer, size, [&] {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    });
}

// No file is given, so the writer never flushes and the whole text collects in `out`.
std::string Database::toString() const
{
    std::string out;
    TextWriter writer(out);
    doc_.save(writer, "", kFormatFlags, pugi::encoding_utf8);
    return out;
}

bool Database::save(std::string* error) const
{
    // A document from loadString, or one never loaded, has no file to go back to.
    if (path_.empty()) {
        if (error)
            *error = "the database was not loaded from a file";
        return false;
    }
    return saveAs(path_, error);
}

bool Database::saveAs(const std::filesystem::path& file, std::string* error) const
{
    auto failed = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    struct stat st {};
    // A missing target passes these checks and is created.
    if (::stat(file.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return failed("it is a folder, not a file");
        // A file without write rights was made read-only on purpose: it is not replaced.
        if ((st.st_mode & 0222) == 0 || ::access(file.c_str(), W_OK) != 0)
            return failed("the file is read-only");
    }
    platform::AtomicFile out(file);
    std::string pending;
    TextWriter writer(pending, &out);
    doc_.save(writer, "", kFormatFlags, pugi::encoding_utf8);
    // Pieces of kChunk have already gone to the file during doc_.save. The remaining tail is
    // written here, and only when it and the commit both succeed is the result true; otherwise the
    // atomic file's error is the reason.
    if (writer.flush() && out.commit())
        return true;
    return failed(out.error());
}

std::size_t Database::itemCount() const
{
    std::size_t n = 0;
    for (pugi::xml_node c = root().first_child(); c; c = c.next_sibling())
        n += isItem(c) ? 1 : 0;
    return n;
}

// The stored text of the first `type` child is compared with the decimal form, so 3 matches "3"
// but not "03" or " 3".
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

// A missing element and an empty one both give empty text to the caller; only the missing one is
// logged.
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
    // An unknown id gives a null node, whose child is null too, so the element is logged as
    // missing.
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
    return byPath_->first(sPath);
}

// Prepended, so `options` is the root's first child. It is no `dbitem`, so setting values on it
// touches no index.
pugi::xml_node Database::ensureOptions()
{
    pugi::xml_node options = this->options();
    return options ? options : root().prepend_child("options");
}

std::vector<std::string> Database::supportedFormats(FormatList list) const
{
    // Any list other than Music or Photo reads the video section.
    const char* section = list == FormatList::Music   ? "musicsupport"
                          : list == FormatList::Photo ? "photosupport"
                                                      : "videosupport";
    std::vector<std::string> out;
    for (pugi::xml_node f : root().child(section).children("format"))
        out.push_back(StoredText(f));
    return out;
}

pugi::xml_node Database::AppendDBItem()
{
    // Always the root's last child, so values set on a new item are appended to the indexes
    // without marking them dirty.
    return root().append_child(kItem);
}

bool Database::indexed(pugi::xml_node item) const
{
    // Only direct `dbitem` children of the root are indexed. Values set on other nodes change no
    // index and no distinct list.
    return isItem(item) && item.parent() == root();
}

// `first` tells whether the element is the first of its name under the item. The id and path
// indexes cover only that one, while the member index takes every element.
void Database::noteAdded(pugi::xml_node item, const std::string& element, const std::string& stored,
                         bool first)
{
    if (!indexed(item))
        return;
    distinct_.erase(element);
    for (ValueIndex* index : {byId_.get(), byPath_.get(), byMember_.get()})
        if (index->element() == element && (first || index->every()))
            index->add(item, stored);
}

void Database::noteRemoved(pugi::xml_node item, const std::string& element,
                           const std::string& stored, bool first)
{
    if (!indexed(item))
        return;
    distinct_.erase(element);
    for (ValueIndex* index : {byId_.get(), byPath_.get(), byMember_.get()})
        if (index->element() == element && (first || index->every()))
            index->remove(item, stored);
}

void Database::RemoveDBItem(const std::string& sDBID)
{
    // Index entries are removed while the node is still in the document. For the member index,
    // every `memid` sibling is visited; for id and path, only the first. The whole distinct cache
    // is dropped, since the item may appear in any element's list.
    pugi::xml_node item = GetDBItemNode(sDBID);
    if (!item)
        return;
    for (ValueIndex* index : {byId_.get(), byPath_.get(), byMember_.get()}) {
        for (pugi::xml_node e = item.child(index->element().c_str()); e;
             e = index->every() ? e.next_sibling(index->element().c_str()) : pugi::xml_node())
            index->remove(item, StoredText(e));
    }
    root().remove_child(item);
    distinct_.clear();
}

void Database::SetNodeElement(pugi::xml_node oNode, const std::string& sElement,
                              const std::string& sValue)
{
    if (!oNode)
        return;
    // Values are compared in stored form, so setting the same value again changes nothing and
    // leaves the indexes as they are. Only the first element of the name is changed.
    const std::string stored = storedForm(sValue);
    pugi::xml_node e = oNode.child(sElement.c_str());
    if (!e) {
        e = oNode.append_child(sElement.c_str());
        setText(e, stored);
        noteAdded(oNode, sElement, stored, true);
        return;
    }
    const std::string oldStored = StoredText(e);
    if (oldStored == stored)
        return;
    noteRemoved(oNode, sElement, oldStored, true);
    setText(e, stored);
    noteAdded(oNode, sElement, stored, true);
}

void Database::SetDBItemElement(const std::string& sDBID, const std::string& sElement,
                                const std::string& sValue)
{
    pugi::xml_node item = GetDBItemNode(sDBID);
    if (item)
        SetNodeElement(item, sElement, sValue);
}

void Database::AppendElement(pugi::xml_node oNode, const std::string& sElement,
                             const std::string& sValue)
{
    if (!oNode)
        return;
    // Taken before appending, so it is true only when no element of this name existed yet.
    const bool first = !oNode.child(sElement.c_str());
    const std::string stored = storedForm(sValue);
    setText(oNode.append_child(sElement.c_str()), stored);
    noteAdded(oNode, sElement, stored, first);
}

void Database::AppendMember(pugi::xml_node group, const std::string& sMemberID)
{
    AppendElement(group, "memid", sMemberID);
}

std::vector<pugi::xml_node> Database::GroupsListing(const std::string& sMemberID) const
{
    const auto* groups = byMember_->find(sMemberID);
    return groups ? *groups : std::vector<pugi::xml_node>();
}

void Database::RemoveElement(pugi::xml_node oNode, pugi::xml_node child)
{
    // A child that is not directly under `oNode` is ignored.
    if (!oNode || !child || child.parent() != oNode)
        return;
    const std::string name = child.name();
    const bool first = oNode.child(name.c_str()) == child;
    pugi::xml_node next = child.next_sibling(name.c_str());
    noteRemoved(oNode, name, StoredText(child), first);
    oNode.remove_child(child);
    // The next element of the name, if any, becomes the first one.
    if (first && next) {
        for (ValueIndex* index : {byId_.get(), byPath_.get()})
            if (index->element() == name && indexed(oNode))
                index->add(oNode, StoredText(next));
    }
}

std::vector<pugi::xml_node> Database::GetDistinctElementNodes(int iType,
                                                              const std::string& sElement) const
{
    // The cache is built once per element name, across items of every type, and filtered by type
    // after. Example: A (type 1, artist "x") comes before B (type 2, artist "x"); for type 2 and
    // "artist" the cached list is [A], A is not type 2, and the result is empty. Values are
    // compared in stored, escaped form.
    auto it = distinct_.find(sElement);
    if (it == distinct_.end()) {
        // One pass: an item counts when none of its values occurred in an earlier item.
        std::vector<pugi::xml_node> firsts;
        std::unordered_set<std::string> seen;
        for (pugi::xml_node n = root().first_child(); n; n = n.next_sibling()) {
            if (!isItem(n))
                continue;
            // An item with several values counts only when none was seen before, and all its
            // values then count as seen.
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
        // An item matches when any of its `type` children equals the wanted number.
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
