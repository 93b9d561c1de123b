#pragma once
// A read-only view over bytes whose reads never pass the end: a single byte past the
// end reads as 0, a range is clamped to what is there, and a fixed-width number that
// does not fit returns nothing. The binary readers (readers/) look at all data through it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace korvi::platform {

class ByteView {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    ByteView() = default;
    ByteView(const std::uint8_t* data, std::size_t size) : data_(data), size_(data ? size : 0) {}
    ByteView(std::span<const std::uint8_t> s) : ByteView(s.data(), s.size()) {}
    ByteView(const std::vector<std::uint8_t>& v) : ByteView(v.data(), v.size()) {}

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::span<const std::uint8_t> span() const { return {data_, size_}; }
    std::vector<std::uint8_t> toVector() const { return {data_, data_ + size_}; }

    // The byte at `i`, or 0 past the end.
    std::uint8_t at(std::uint64_t i) const { return i < size_ ? data_[i] : 0; }

    // True when [offset, offset + length) lies inside the view (no overflow).
    bool has(std::uint64_t offset, std::uint64_t length) const
    {
        return offset <= size_ && length <= size_ - offset;
    }

    // The part from `offset`, at most `length` bytes; empty when `offset` is past the end.
    ByteView mid(std::uint64_t offset, std::uint64_t length = npos) const
    {
        if (offset >= size_)
            return {};
        std::size_t left = size_ - static_cast<std::size_t>(offset);
        std::size_t n = length < left ? static_cast<std::size_t>(length) : left;
        return {data_ + offset, n};
    }

    // True when the bytes at `offset` equal `text` (all of them present).
    bool matches(std::uint64_t offset, std::string_view text) const
    {
        if (!has(offset, text.size()))
            return false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (data_[offset + i] != static_cast<std::uint8_t>(text[i]))
                return false;
        }
        return true;
    }

    // Index of the first `value` at or after `from`, or npos.
    std::size_t find(std::uint8_t value, std::size_t from = 0) const
    {
        for (std::size_t i = from; i < size_; ++i) {
            if (data_[i] == value)
                return i;
        }
        return npos;
    }

    std::optional<std::uint32_t> u16le(std::uint64_t o) const { return uint(o, 2, false); }
    std::optional<std::uint32_t> u32le(std::uint64_t o) const { return uint(o, 4, false); }
    std::optional<std::uint32_t> u16be(std::uint64_t o) const { return uint(o, 2, true); }
    std::optional<std::uint32_t> u24be(std::uint64_t o) const { return uint(o, 3, true); }
    std::optional<std::uint32_t> u32be(std::uint64_t o) const { return uint(o, 4, true); }

private:
    std::optional<std::uint32_t> uint(std::uint64_t offset, unsigned width, bool bigEndian) const
    {
        if (!has(offset, width))
            return std::nullopt;
        std::uint32_t v = 0;
        for (unsigned i = 0; i < width; ++i) {
            unsigned byte = bigEndian ? i : width - 1 - i;
            v = (v << 8) | data_[offset + byte];
        }
        return v;
    }

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace korvi::platform
