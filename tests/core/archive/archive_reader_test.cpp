/*
 * Checks that ArchivePathComponents splits an archive entry name into folder parts, and gives no
 * value for a name that is empty, absolute, drive-relative or climbs out of its folder.
 */
#include "core/archive/archive_reader.h"

#include <gtest/gtest.h>

namespace korvi {
namespace {

using Parts = std::vector<std::string>;

TEST(ArchiveReader, PathComponentsNeverLeadOutOfTheFolder)
{
    // Repeated slashes, "." parts and a trailing slash are dropped.
    const std::pair<std::string, std::optional<Parts>> cases[] = {
        {"a/b.mp3", Parts{"a", "b.mp3"}},
        {"a//./b", Parts{"a", "b"}},
        {"dir/", Parts{"dir"}},
        {"a\\b", Parts{"a\\b"}}, // not a separator in either format
        {"", std::nullopt},
        {"./", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"C:evil", std::nullopt},
        {"a/../../b", std::nullopt},
        {"..", std::nullopt},
    };
    for (const auto& [name, parts] : cases)
        EXPECT_EQ(ArchivePathComponents(name), parts) << name;
}

} // namespace
} // namespace korvi
