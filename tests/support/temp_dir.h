#pragma once
// A fresh, empty folder under the system's temporary folder, removed with everything
// in it (whatever its permissions) when the object goes. Header-only: the fuzz
// harnesses use it too.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace korvi::test {

class TempDir {
public:
    // Under `base` (the system's temporary folder when empty).
    explicit TempDir(const std::filesystem::path& base = {})
    {
        std::string tmpl =
            ((base.empty() ? std::filesystem::temp_directory_path() : base) / "korvi-test-XXXXXX")
                .string();
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("cannot create a temporary folder");
        path_ = tmpl;
    }
    ~TempDir()
    {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        }
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    // Writes a file (creating its folders) and returns its path.
    std::filesystem::path write(std::string_view relative, std::string_view content) const
    {
        std::filesystem::path p = path_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc)
            .write(content.data(), static_cast<std::streamsize>(content.size()));
        return p;
    }
    std::filesystem::path write(std::string_view relative,
                                const std::vector<std::uint8_t>& bytes) const
    {
        return write(relative,
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

private:
    std::filesystem::path path_;
};

// A folder in memory where there is one (/dev/shm), for tests that flush a great deal.
inline std::filesystem::path MemoryTempBase()
{
    std::error_code ec;
    return std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                         : std::filesystem::path();
}

} // namespace korvi::test
