/*
 * Builds and reads the per-stretch line-break sums. add cuts the incoming text at each 64 KiB
 * boundary of the whole text, so a stretch may be filled across several calls, and describe adds
 * up the stretches wholly before the offset, then rereads only the bytes from its own stretch's
 * start up to the offset.
 */
#include "core/library/line_marks.h"

#include <algorithm>
#include <cstring>

namespace korvi {

void LineMarks::add(const char* data, std::size_t size)
{
    while (size > 0) {
        if (size_ % kStretch == 0)
            stretches_.emplace_back();
        Stretch& s = stretches_.back();
        // The take ends at the next stretch boundary: with size_ at 65,530 and 20 bytes given, 6
        // bytes finish the current stretch and the other 14 open a new one.
        const std::size_t take = std::min(size, kStretch - size_ % kStretch);
        const char* end = data + take;
        for (const char* p = data; (p = static_cast<const char*>(
                                        std::memchr(p, '\n', static_cast<std::size_t>(end - p))));
             ++p) {
            ++s.breaks;
            s.lastBreak = size_ + static_cast<std::size_t>(p - data);
        }
        data += take;
        size -= take;
        size_ += take;
    }
}

std::string LineMarks::describe(std::size_t offset, const Reread& reread) const
{
    offset = std::min(offset, size_);
    const std::size_t own = offset / kStretch;
    std::size_t line = 1;
    // One past the last line break before the offset: where its line starts.
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < own && i < stretches_.size(); ++i) {
        line += stretches_[i].breaks;
        if (stretches_[i].breaks > 0)
            lineStart = stretches_[i].lastBreak + 1;
    }
    const std::size_t from = own * kStretch;
    std::string bytes;
    // An offset on a stretch boundary needs no bytes; a failed reread falls back to the bare byte
    // offset.
    if (offset > from && !reread(from, offset - from, bytes))
        return "byte " + std::to_string(offset);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ++line;
            lineStart = from + i + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1);
}

} // namespace korvi
