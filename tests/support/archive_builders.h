#pragma once
// Archives made with the archive library's writer, for tests and benchmarks that need
// zips of a given shape, hostile ones included. Header-only.

#include <archive.h>
#include <archive_entry.h>

#include <clocale>
#include <filesystem>
#include <locale.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace korvi::test {

struct ArchiveItem {
    enum Kind { File, Symlink, Folder };
    ArchiveItem(std::string n, std::string d = {}, Kind k = File, std::string t = {})
        : name(std::move(n)), data(std::move(d)), kind(k), target(std::move(t))
    {}
    std::string name; // stored as these bytes, whatever they are
    std::string data;
    Kind kind = File;
    std::string target; // of a link
};

struct ZipOptions {
    bool store = false;               // no compression
    const char* passphrase = nullptr; // traditional zip encryption with this password
    // Names marked as UTF-8 (the zip's language flag); otherwise stored as their bytes
    // with no flag, as legacy code page names are, whatever the program's locale.
    bool utf8Names = false;
};

// This thread's locale for as long as it lives (the writer takes its names' character
// set from it).
class ThreadLocale {
public:
    explicit ThreadLocale(const char* name)
        : loc_(newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr)))
    {
        if (!loc_)
            throw std::runtime_error(std::string("no locale ") + name);
        old_ = uselocale(loc_);
    }
    ~ThreadLocale()
    {
        uselocale(old_);
        freelocale(loc_);
    }
    ThreadLocale(const ThreadLocale&) = delete;
    ThreadLocale& operator=(const ThreadLocale&) = delete;

private:
    locale_t loc_;
    locale_t old_ = static_cast<locale_t>(nullptr);
};

inline void WriteZip(const std::filesystem::path& out, const std::vector<ArchiveItem>& items,
                     ZipOptions opt = {})
{
    const ThreadLocale names(opt.utf8Names ? "C.UTF-8" : "C");
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    if (opt.utf8Names)
        archive_write_set_options(a, "hdrcharset=UTF-8");
    if (opt.store)
        archive_write_set_options(a, "zip:compression=store");
    if (opt.passphrase) {
        archive_write_set_options(a, "zip:encryption=zipcrypt");
        archive_write_set_passphrase(a, opt.passphrase);
    }
    if (archive_write_open_filename(a, out.c_str()) != ARCHIVE_OK)
        throw std::runtime_error(std::string("cannot write zip: ") + archive_error_string(a));
    for (const ArchiveItem& item : items) {
        archive_entry* e = archive_entry_new();
        archive_entry_copy_pathname(e, item.name.c_str());
        archive_entry_set_perm(e, 0644);
        switch (item.kind) {
        case ArchiveItem::File:
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_size(e, static_cast<la_int64_t>(item.data.size()));
            break;
        case ArchiveItem::Symlink:
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_copy_symlink(e, item.target.c_str());
            break;
        case ArchiveItem::Folder:
            archive_entry_set_filetype(e, AE_IFDIR);
            archive_entry_set_perm(e, 0755);
            break;
        }
        if (archive_write_header(a, e) < ARCHIVE_WARN)
            throw std::runtime_error(std::string("cannot write entry: ") + archive_error_string(a));
        if (item.kind == ArchiveItem::File && !item.data.empty())
            archive_write_data(a, item.data.data(), item.data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

} // namespace korvi::test
