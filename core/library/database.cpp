#include "core/library/database.h"

#include "core/library/db_text.h"
#include "core/library/line_marks.h"
#include "core/library/value_index.h"
#include "core/library/xml_pages.h"
#include "platform/atomic_file.h"
#include "platform/file_io.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <new>
#include <optional>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace korvi {

namespace {

using db_nodes::isItem;
using db_nodes::isText;
using db_nodes::kItem;
using db_nodes::storedView;

// Whitespace-only text between elements is dropped; the text of an element is kept
// whole, also when it is made only of blanks. The declaration is kept as it was.
constexpr unsigned kParseFlags =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single;
// No indentation or line breaks between elements; a document without a declaration
// gets none.
constexpr unsigned kFormatFlags = pugi::format_raw | pugi::format_no_declaration;
// From this size of text on, a document's node pages are taken in bulk while it is parsed.
constexpr std::size_t kBulkPages = std::size_t(1) << 20;

void setText(pugi::xml_node element, std::string_view stored)
{
    pugi::xml_node c = element.first_child();
    // The usual case, one text child, takes the new text in place.
    if (c && !c.next_sibling() && c.type() == pugi::node_pcdata && !stored.empty()) {
        c.set_value(stored.data(), stored.size());
        return;
    }
    while ((c = element.first_child()))
        element.remove_child(c);
    if (!stored.empty())
        element.append_child(pugi::node_pcdata).set_value(stored.data(), stored.size());
}

// Whether the element's stored text is exactly `text`, without copying it.
bool storedEquals(pugi::xml_node element, std::string_view text)
{
    pugi::xml_node c = element.first_child();
    if (c && !c.next_sibling())
        return isText(c) ? text == c.value() : text.empty();
    std::string scratch;
    return storedView(element, scratch) == text;
}

// A type number as stored, in a small buffer.
struct TypeText {
    explicit TypeText(int type)
    {
        auto r = std::to_chars(buf, buf + sizeof buf, type);
        size = static_cast<std::size_t>(r.ptr - buf);
    }
    std::string_view view() const { return {buf, size}; }
    char buf[16];
    std::size_t size = 0;
};

// Whether one of the item's `type` elements holds the type.
bool hasType(pugi::xml_node item, std::string_view type)
{
    for (pugi::xml_node t = item.child("type"); t; t = t.next_sibling("type"))
        if (storedEquals(t, type))
            return true;
    return false;
}

// pugixml's output with every carriage return written as a character reference: a
// raw one would read back as a line end, and the text would change. Collected into a
// text, or passed on to a file in large pieces.
class TextWriter final : public pugi::xml_writer {
public:
    explicit TextWriter(std::string& out, platform::AtomicFile* file = nullptr)
        : out_(out), file_(file)
    {}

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

    bool flush()
    {
        bool ok = file_->write(out_.data(), out_.size());
        out_.clear();
        return ok;
    }

private:
    static constexpr std::size_t kChunk = 1 << 18;
    std::string& out_;
    platform::AtomicFile* file_;
};

// A buffer from pugixml's allocator for a document's text, which the document takes
// over. A large one is mapped in huge pages: the parse reads and
// writes all of it.
char* allocateText(std::size_t size)
{
    const XmlPageScope pages(size >= kBulkPages);
    return static_cast<char*>(pugi::get_memory_allocation_function()(size));
}

// Reads the whole of a regular file into a buffer from pugixml's allocator, so the
// document can take it over, noting its line breaks in `marks` as it goes. Empty
// `error` on success.
char* readWhole(const std::filesystem::path& file, std::size_t& size, LineMarks& marks,
                std::string& error)
{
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
        buffer = allocateText(want ? want : 1);
        size = 0;
        if (buffer) {
            // In pieces that stay in the processor's cache while their line breaks are
            // counted.
            constexpr std::size_t kPiece = std::size_t(1) << 20;
            errno = 0;
            while (size < want) {
                const std::size_t ask = std::min(kPiece, want - size);
                const auto got =
                    static_cast<std::size_t>(platform::ReadAt(fd, buffer + size, ask, size));
                marks.add(buffer + size, got);
                size += got;
                if (got < ask)
                    break;
            }
            if (size < want && errno != 0) {
                error = std::string("the file cannot be read: ") + std::strerror(errno);
                pugi::get_memory_deallocation_function()(buffer);
                buffer = nullptr;
            }
        }
        if (!buffer && error.empty())
            error = "not enough memory to read the file";
    }
    ::close(fd);
    return buffer;
}

// Bytes [from, from + count) of a file, or fewer where it ends.
bool readRange(const std::filesystem::path& file, std::size_t from, std::size_t count,
               std::string& out)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    out.resize(count);
    errno = 0;
    out.resize(static_cast<std::size_t>(platform::ReadAt(fd, out.data(), count, from)));
    const bool ok = out.size() == count || errno == 0;
    ::close(fd);
    return ok;
}

} // namespace

std::string StoredText(pugi::xml_node element)
{
    if (!element)
        return {};
    // The text of every text child, as a DOM's text property gives it.
    std::string scratch;
    std::string_view text = storedView(element, scratch);
    return text.data() == scratch.data() ? std::move(scratch) : std::string(text);
}

std::string ElementText(pugi::xml_node element)
{
    std::string scratch;
    return UnescapeDBText(storedView(element, scratch));
}

// The elements of one name in document order, each with its item and the number of its
// stored value (equal values, equal numbers). A value edited in place is renumbered; an
// element of the name added or removed, an item removed or the document loaded again
// drops the column.
struct Database::Column {
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const
        {
            return std::hash<std::string_view>()(s);
        }
    };

    std::vector<pugi::xml_node> items, elements;
    std::vector<std::uint32_t> values;
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> numbers;

    void add(pugi::xml_node item, pugi::xml_node element, std::string_view value)
    {
        items.push_back(item);
        elements.push_back(element);
        values.push_back(number(value));
    }
    // The items none of whose values occurred in an earlier item.
    std::vector<pugi::xml_node> firsts() const
    {
        std::vector<char> seen(numbers.size());
        std::vector<pugi::xml_node> out;
        for (std::size_t i = 0, next; i < items.size(); i = next) {
            for (next = i + 1; next < items.size() && items[next] == items[i];)
                ++next;
            bool fresh = true;
            for (std::size_t j = i; j < next; ++j)
                fresh = fresh && !seen[values[j]];
            for (std::size_t j = i; j < next; ++j)
                seen[values[j]] = 1;
            if (fresh)
                out.push_back(items[i]);
        }
        return out;
    }
    std::uint32_t number(std::string_view value)
    {
        auto it = numbers.find(value);
        if (it == numbers.end())
            it = numbers.emplace(value, static_cast<std::uint32_t>(numbers.size())).first;
        return it->second;
    }
};

Database::Database()
    : byId_(std::make_unique<ValueIndex>(*this, "id", false)),
      byPath_(std::make_unique<ValueIndex>(*this, "path", false)),
      byMember_(std::make_unique<ValueIndex>(*this, "memid", true))
{}

Database::~Database() = default;

int Database::watchItemsGoing(std::function<void()> before) const
{
    itemWatchers_.emplace_back(++lastWatch_, std::move(before));
    return lastWatch_;
}

void Database::unwatchItemsGoing(int token) const
{
    std::erase_if(itemWatchers_, [token](const auto& w) { return w.first == token; });
}

void Database::itemsGoing() const
{
    for (const auto& w : itemWatchers_)
        w.second();
}

void Database::clear()
{
    itemsGoing();
    doc_.reset();
    rebuildIndexes();
}

void Database::rebuildIndexes()
{
    for (ValueIndex* index : {byId_.get(), byPath_.get(), byMember_.get()})
        index->release();
    distinct_.clear();
    columns_.clear();
    wantColumns_.clear();
    byType_.clear();
}

DBLoadResult
Database::parse(char* buffer, std::size_t size, const LineMarks& marks,
                const std::function<bool(std::size_t, std::size_t, std::string&)>& reread)
{
    DBLoadResult result;
    rebuildIndexes();
    pugi::xml_parse_result r;
    {
        // A large document's node pages come from blocks of huge pages.
        const XmlPageScope pages(size >= kBulkPages);
        r = doc_.load_buffer_inplace_own(buffer, size, kParseFlags, pugi::encoding_utf8);
    }
    if (!r) {
        doc_.reset();
        result.error =
            marks.describe(static_cast<std::size_t>(r.offset), reread) + ": " + r.description();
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

DBLoadResult Database::loadString(const std::string& xml)
{
    itemsGoing();
    path_.clear();
    char* buffer = allocateText(xml.size() + 1);
    if (!buffer)
        return {false, "not enough memory to load the database"};
    std::memcpy(buffer, xml.data(), xml.size());
    LineMarks marks;
    marks.add(xml.data(), xml.size());
    return parse(buffer, xml.size(), marks,
                 [&](std::size_t from, std::size_t count, std::string& out) {
                     out = xml.substr(from, count);
                     return true;
                 });
}

DBLoadResult Database::load(const std::filesystem::path& file)
{
    itemsGoing();
    path_ = file;
    doc_.reset();
    rebuildIndexes();
    std::size_t size = 0;
    std::string error;
    LineMarks marks;
    char* buffer = readWhole(file, size, marks, error);
    if (!buffer)
        return {false, error};
    // The parse changes the buffer: the place of a fault is counted in the file itself,
    // of which only the stretch that holds it is read again.
    return parse(buffer, size, marks, [&](std::size_t from, std::size_t count, std::string& out) {
        return readRange(file, from, count, out);
    });
}

std::string Database::toString() const
{
    std::string out;
    TextWriter writer(out);
    doc_.save(writer, "", kFormatFlags, pugi::encoding_utf8);
    return out;
}

bool Database::save(std::string* error) const
{
    if (path_.empty()) {
        if (error)
            *error = "the database was not loaded from a file";
        return false;
    }
    return saveAs(path_, error);
}

namespace {

// Whether `file` may be replaced; when not, `error` says why.
bool Replaceable(const std::filesystem::path& file, std::string* error)
{
    const char* why = nullptr;
    struct stat st {};
    // The folder of the file a link leads to, where the new file goes.
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::weakly_canonical(file, ec).parent_path();
    if (ec || folder.empty())
        folder = file.has_parent_path() ? file.parent_path() : ".";
    if (::stat(file.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            why = "it is a folder, not a file";
        // A file without write rights was made read-only on purpose: it is not replaced.
        else if ((st.st_mode & 0222) == 0 || (::access(file.c_str(), W_OK) != 0 && errno != EROFS))
            why = "the file is read-only";
    }
    // The file is replaced through a new one beside it: the folder must take it.
    if (!why && ::access(folder.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS))
        why = "the folder is read-only";
    if (why && error)
        *error = why;
    return !why;
}

} // namespace

bool Database::saveAs(const std::filesystem::path& file, std::string* error) const
{
    if (!Replaceable(file, error))
        return false;
    platform::AtomicFile out(file);
    std::string pending;
    TextWriter writer(pending, &out);
    doc_.save(writer, "", kFormatFlags, pugi::encoding_utf8);
    if (writer.flush() && out.commit())
        return true;
    if (error)
        *error = out.error();
    return false;
}

bool Database::SaveText(const std::filesystem::path& file, std::string_view text,
                        std::string* error)
{
    if (file.empty()) {
        if (error)
            *error = "the database was not loaded from a file";
        return false;
    }
    return Replaceable(file, error) && platform::WriteFileAtomic(file, text, error);
}

std::size_t Database::itemCount() const
{
    std::size_t n = 0;
    for (pugi::xml_node c = root().first_child(); c; c = c.next_sibling())
        n += isItem(c) ? 1 : 0;
    return n;
}

// Files items under the stored text of their type, in document order, into the lists
// of Database::byType_.
class Database::TypeLists {
public:
    explicit TypeLists(std::vector<std::pair<std::string, std::vector<pugi::xml_node>>>& lists)
        : lists_(lists)
    {
        lists_.clear();
        lists_.emplace_back(); // items without a type; the lists are made
    }

    void add(pugi::xml_node item, std::string_view type)
    {
        // Items of one type mostly come in runs: the last list used is tried first.
        if (!last_ || type != lastType_) {
            auto it = std::find_if(lists_.begin(), lists_.end(),
                                   [&](const auto& b) { return b.first == type; });
            if (it == lists_.end())
                it = lists_.insert(lists_.end(), {std::string(type), {}});
            last_ = &it->second;
            lastType_ = it->first;
        }
        last_->push_back(item);
    }

private:
    std::vector<std::pair<std::string, std::vector<pugi::xml_node>>>& lists_;
    std::vector<pugi::xml_node>* last_ = nullptr;
    std::string_view lastType_;
};

const std::vector<pugi::xml_node>& Database::itemsOfType(std::string_view type) const
{
    static const std::vector<pugi::xml_node> none;
    if (byType_.empty()) {
        TypeLists lists(byType_);
        std::string scratch;
        for (pugi::xml_node n = root().first_child(); n; n = n.next_sibling())
            if (isItem(n))
                lists.add(n, storedView(n.child("type"), scratch));
    }
    for (const auto& [text, items] : byType_)
        if (text == type)
            return items;
    return none;
}

std::vector<pugi::xml_node> Database::GetDBItemsByType(int iType) const
{
    return itemsOfType(TypeText(iType).view());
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
        return ElementText(e);
    // A node without an id (a watch folder, a save) names nothing in the log line.
    logMissing(sElement, ElementText(oNode.child("id")));
    return {};
}

std::string Database::GetDBItemElement(const std::string& sDBID, const std::string& sElement) const
{
    pugi::xml_node e = GetDBItemNode(sDBID).child(sElement.c_str());
    if (e)
        return ElementText(e);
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

pugi::xml_node Database::ensureOptions()
{
    pugi::xml_node options = this->options();
    return options ? options : root().prepend_child("options");
}

std::vector<std::string> Database::supportedFormats(FormatList list) const
{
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
    ++changes_;
    return root().append_child(kItem);
}

void Database::reserveItems(std::size_t more)
{
    byId_->reserve(more);
    byPath_->reserve(more);
}

pugi::xml_node Database::AppendDBItem(std::span<const ItemField> fields)
{
    pugi::xml_node item = AppendDBItem();
    if (!item)
        return item;
    std::string buffer;
    for (auto f = fields.begin(); f != fields.end(); ++f) {
        // A fresh item: no element to look up or replace, the text is its one child.
        pugi::xml_node e = item.append_child(f->element);
        const std::string_view stored = StoredFormOf(f->value, buffer);
        if (!stored.empty())
            e.append_child(pugi::node_pcdata).set_value(stored.data(), stored.size());
        ++changes_;
        const std::string_view name(f->element);
        elementsChanged(name);
        ValueIndex* index = indexFor(name, true);
        // A name given twice: the later element is not the one the index files.
        if (index && std::none_of(fields.begin(), f, [&](const ItemField& g) {
                return std::strcmp(g.element, f->element) == 0;
            }))
            index->add(e);
    }
    return item;
}

bool Database::indexed(pugi::xml_node item) const
{
    return isItem(item) && item.parent() == root();
}

Database::ValueIndex* Database::indexFor(std::string_view element, bool first) const
{
    for (ValueIndex* index : {byId_.get(), byPath_.get(), byMember_.get()})
        if (element == index->name() && (first || index->every()))
            return index;
    return nullptr;
}

void Database::valuesChanged(std::string_view element)
{
    if (element == "type")
        byType_.clear();
    if (distinct_.empty())
        return;
    auto it = distinct_.find(std::string(element));
    if (it == distinct_.end())
        return;
    if (!columns_.count(it->first) &&
        std::find(wantColumns_.begin(), wantColumns_.end(), element) == wantColumns_.end())
        wantColumns_.emplace_back(element);
    distinct_.erase(it);
}

void Database::valueChanged(pugi::xml_node e, std::string_view stored)
{
    const std::string_view name = e.name();
    valuesChanged(name);
    if (columns_.empty())
        return;
    auto it = columns_.find(std::string(name));
    if (it == columns_.end())
        return;
    Column& column = *it->second;
    auto at = std::find(column.elements.begin(), column.elements.end(), e);
    if (at == column.elements.end()) {
        columns_.erase(it); // not an element it knows: it cannot be trusted
        return;
    }
    column.values[static_cast<std::size_t>(at - column.elements.begin())] = column.number(stored);
}

void Database::elementsChanged(std::string_view element)
{
    valuesChanged(element);
    if (columns_.empty())
        return;
    auto it = columns_.find(std::string(element));
    if (it != columns_.end())
        columns_.erase(it);
}

void Database::RemoveDBItem(const std::string& sDBID)
{
    const pugi::xml_node item = GetDBItemNode(sDBID);
    if (item)
        RemoveDBItems({&item, 1});
}

void Database::RemoveDBItems(std::span<const pugi::xml_node> items)
{
    if (items.empty())
        return;
    itemsGoing();
    ++changes_;
    for (pugi::xml_node item : items) {
        if (!indexed(item))
            continue;
        for (ValueIndex* index : {byId_.get(), byPath_.get(), byMember_.get()}) {
            for (pugi::xml_node e = item.child(index->element()); e;
                 e = index->every() ? e.next_sibling(index->element()) : pugi::xml_node())
                index->remove(e);
        }
        root().remove_child(item);
    }
    distinct_.clear();
    columns_.clear();
    byType_.clear();
}

void Database::SetNodeElement(pugi::xml_node oNode, const std::string& sElement,
                              std::string_view sValue)
{
    if (!oNode)
        return;
    std::string buffer;
    const std::string_view stored = StoredFormOf(sValue, buffer);
    const bool inDocument = indexed(oNode);
    ValueIndex* index = inDocument ? indexFor(sElement, true) : nullptr;
    pugi::xml_node e = oNode.child(sElement.c_str());
    const bool fresh = !e;
    std::optional<std::uint32_t> place;
    if (fresh) {
        e = oNode.append_child(sElement.c_str());
    } else {
        if (storedEquals(e, stored))
            return;
        if (index)
            place = index->remove(e);
    }
    setText(e, stored);
    ++changes_;
    if (inDocument && fresh)
        elementsChanged(sElement);
    else if (inDocument)
        valueChanged(e, stored);
    if (index)
        index->add(e, place);
}

void Database::SetDBItemElement(const std::string& sDBID, const std::string& sElement,
                                std::string_view sValue)
{
    pugi::xml_node item = GetDBItemNode(sDBID);
    if (item)
        SetNodeElement(item, sElement, sValue);
}

void Database::AppendElement(pugi::xml_node oNode, const std::string& sElement,
                             std::string_view sValue)
{
    if (!oNode)
        return;
    const bool first = !oNode.child(sElement.c_str());
    std::string buffer;
    pugi::xml_node e = oNode.append_child(sElement.c_str());
    setText(e, StoredFormOf(sValue, buffer));
    ++changes_;
    if (!indexed(oNode))
        return;
    elementsChanged(sElement);
    if (ValueIndex* index = indexFor(sElement, first))
        index->add(e);
}

void Database::AppendMember(pugi::xml_node group, const std::string& sMemberID)
{
    AppendElement(group, "memid", sMemberID);
}

std::vector<pugi::xml_node> Database::GroupsListing(const std::string& sMemberID) const
{
    return byMember_->all(sMemberID);
}

void Database::RemoveElement(pugi::xml_node oNode, pugi::xml_node child)
{
    if (!oNode || !child || child.parent() != oNode)
        return;
    const std::string name = child.name();
    const bool first = oNode.child(name.c_str()) == child;
    pugi::xml_node next = child.next_sibling(name.c_str());
    const bool inDocument = indexed(oNode);
    ValueIndex* index = inDocument ? indexFor(name, first) : nullptr;
    if (index)
        index->remove(child);
    oNode.remove_child(child);
    ++changes_;
    if (inDocument)
        elementsChanged(name);
    // The next element of the name, if any, becomes the first one.
    if (index && first && next && !index->every())
        index->add(next);
}

void Database::PrepareDistinct(const std::vector<std::string>& elements) const
{
    // The elements whose lists are not known yet: an item counts for an element when none
    // of its values occurred in an earlier item. Those with a column are worked out from
    // it; the others together in one pass over the items.
    struct Pending {
        const std::string* name;
        Column* column; // to fill during the pass, or null
        std::vector<pugi::xml_node> firsts;
        std::unordered_set<std::string_view> seen;
        std::vector<std::string_view> values; // of the current item

        void endItem(pugi::xml_node item)
        {
            if (values.empty())
                return;
            bool fresh = true;
            if (values.size() == 1) {
                // The usual case: one lookup both tests and files the value.
                fresh = seen.insert(values.front()).second;
            } else {
                for (std::string_view v : values)
                    fresh = fresh && !seen.count(v);
                seen.insert(values.begin(), values.end());
            }
            if (fresh)
                firsts.push_back(item);
            values.clear();
        }
    };
    // Texts made of several pieces are joined once and kept while the lists are made.
    std::deque<std::string> joined;
    std::string scratch;
    auto valueOf = [&](pugi::xml_node e) {
        std::string_view value = storedView(e, scratch);
        if (value.data() == scratch.data() && !value.empty())
            value = joined.emplace_back(value);
        return value;
    };

    std::vector<Pending> pending;
    for (const std::string& e : elements) {
        if (distinct_.count(e) ||
            std::any_of(pending.begin(), pending.end(), [&](auto& p) { return *p.name == e; }))
            continue;
        if (auto c = columns_.find(e); c != columns_.end()) {
            distinct_.emplace(e, c->second->firsts());
            continue;
        }
        Column* column = nullptr;
        if (auto w = std::find(wantColumns_.begin(), wantColumns_.end(), e);
            w != wantColumns_.end()) {
            wantColumns_.erase(w);
            column = (columns_[e] = std::make_unique<Column>()).get();
        }
        pending.push_back({&e, column, {}, {}, {}});
    }
    if (pending.empty())
        return;
    // The items' type lists, when they are not known either, come from the same pass.
    std::optional<TypeLists> types;
    if (byType_.empty())
        types.emplace(byType_);
    for (pugi::xml_node n = root().first_child(); n; n = n.next_sibling()) {
        if (!isItem(n))
            continue;
        bool typed = !types;
        for (pugi::xml_node e = n.first_child(); e; e = e.next_sibling()) {
            const char* name = e.name();
            if (!typed && std::strcmp(name, "type") == 0) {
                types->add(n, storedView(e, scratch));
                typed = true;
            }
            for (Pending& p : pending) {
                if (name[0] != (*p.name)[0] || *p.name != name)
                    continue;
                p.values.push_back(valueOf(e));
                if (p.column)
                    p.column->add(n, e, p.values.back());
                break;
            }
        }
        if (!typed)
            types->add(n, {});
        for (Pending& p : pending)
            p.endItem(n);
    }
    for (Pending& p : pending)
        distinct_.emplace(*p.name, std::move(p.firsts));
}

std::vector<pugi::xml_node> Database::GetDistinctElementNodes(int iType,
                                                              const std::string& sElement) const
{
    auto it = distinct_.find(sElement);
    if (it == distinct_.end()) {
        PrepareDistinct({sElement});
        it = distinct_.find(sElement);
    }
    const TypeText want(iType);
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node n : it->second) {
        if (!hasType(n, want.view()))
            continue;
        for (pugi::xml_node e = n.child(sElement.c_str()); e; e = e.next_sibling(sElement.c_str()))
            out.push_back(e);
    }
    return out;
}

} // namespace korvi
