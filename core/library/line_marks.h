#pragma once
// Where a byte offset of a large text falls in lines and columns, found after the text
// itself was changed (pugixml parses a document in place) and without reading it all
// again. While the text is read, each stretch of it is summed up as it passes: how many
// line breaks it holds and where its last one is. A position is then worked out from
// those sums and the bytes of its own stretch alone, read again.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace korvi {

class LineMarks {
public:
    static constexpr std::size_t kStretch = std::size_t(64) << 10;

    // The next bytes of the text, following those of the last call.
    void add(const char* data, std::size_t size);
    // How many bytes were added.
    std::size_t size() const { return size_; }

    // Gives bytes [from, from + count) of the text as it was added into `out`; false
    // when they cannot be had any more.
    using Reread = std::function<bool(std::size_t from, std::size_t count, std::string& out)>;
    // "line L, column C" of the byte at `offset`, both counted from 1, the column in
    // bytes; an offset past the end is taken as the end.
    std::string describe(std::size_t offset, const Reread& reread) const;

private:
    struct Stretch {
        std::size_t breaks = 0;
        std::size_t lastBreak = 0; // the offset of its last '\n', when it has any
    };
    std::vector<Stretch> stretches_;
    std::size_t size_ = 0;
};

} // namespace korvi
