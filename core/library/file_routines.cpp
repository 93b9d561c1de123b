/*
 * Stateless helpers that split file names, pad and clean text for logs, draw random numbers and
 * letters from a generator the caller owns, round byte counts to kilobytes, count files under a
 * folder and read a whole file into bytes. ReadFileBytes turns an errno or filesystem error code
 * into its reported text through ReadFileBytesError.
 */
#include "core/library/file_routines.h"

#include "platform/ascii.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace korvi {

std::string AppPath(const std::filesystem::path& appDir)
{
    // A path that already ends in a slash keeps it; an empty path becomes "/".
    std::string s = appDir.string();
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

std::string GetExtension(const std::string& FileName)
{
    auto dot = FileName.rfind('.');
    if (dot == std::string::npos)
        return {};
    // For "Song.MP3" the dot is at 4 and the result is "mp3"; a trailing dot gives an empty
    // extension.
    return platform::ToLowerAscii(FileName.substr(dot + 1));
}

std::string RemoveExtension(const std::string& FileName)
{
    if (FileName.empty())
        return {};
    // The extension and its dot; without a dot, the last character goes.
    const auto dot = FileName.rfind('.');
    // For "a.txt" the dot is at 1, so cut is 5 - 1 - 1 + 1 = 4 and "a" remains; for ".txt" cut
    // equals the size and the result is empty.
    const std::size_t cut = (dot == std::string::npos ? 0 : FileName.size() - dot - 1) + 1;
    return cut >= FileName.size() ? std::string() : FileName.substr(0, FileName.size() - cut);
}

std::string GetFileName(const std::string& Path)
{
    auto slash = Path.rfind('/');
    return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

std::string PadZeros(const std::string& Value, int Length)
{
    if (Length <= 0 || Value.size() >= static_cast<std::size_t>(Length))
        return Value;
    // "7" with Length 3 gets two zeros: "007".
    return std::string(static_cast<std::size_t>(Length) - Value.size(), '0') + Value;
}

std::string TrimNull(const std::string& s)
{
    return s.substr(0, s.find('\0'));
}

int RandomNumber(std::mt19937& rng, int Upper, int Lower)
{
    // Both bounds are inclusive and may be passed in either order.
    if (Upper < Lower)
        std::swap(Upper, Lower);
    return std::uniform_int_distribution<int>(Lower, Upper)(rng);
}

std::string RandomString(std::mt19937& rng, int Length)
{
    std::string out;
    // The bound is inclusive, so a Length of 0 or below still yields one letter.
    for (int i = 0; i <= std::max(Length, 0); ++i)
        out += static_cast<char>(RandomNumber(rng, 122, 97));
    return out;
}

std::int64_t BytesToKB(std::int64_t Bytes)
{
    // Rounding works on the magnitude, so negative counts round the same way, and the sign is put
    // back at the end.
    const bool negative = Bytes < 0;
    std::uint64_t b =
        negative ? 0 - static_cast<std::uint64_t>(Bytes) : static_cast<std::uint64_t>(Bytes);
    // Hundredths of a kilobyte, halves to even.
    std::uint64_t cents = b / 10, rest = b % 10;
    if (rest > 5 || (rest == 5 && (cents & 1)))
        ++cents;
    std::uint64_t whole = cents / 100, rest2 = cents % 100;
    // 1500 bytes: cents 150, whole 1 with rest2 50 and whole odd, so 2; 2500 bytes stays 2.
    if (rest2 > 50 || (rest2 == 50 && (whole & 1)))
        ++whole;
    return negative ? -static_cast<std::int64_t>(whole) : static_cast<std::int64_t>(whole);
}

std::uint64_t CountFiles(const std::filesystem::path& Folder)
{
    namespace fs = std::filesystem;
    std::uint64_t n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator
             it(Folder, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        // is_regular_file follows links, so the symlink test keeps linked files out of the count.
        if (it->is_regular_file(sec) && !it->is_symlink(sec))
            ++n;
    }
    return n;
}

std::string ReadFileBytesError(int number)
{
    if (number == 0)
        number = EIO;
    return "Error in ReadFileBytes: " + std::to_string(number) + "\r\n" + std::strerror(number);
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& sPath, std::string* error)
{
    auto fail = [error](int number) {
        if (error)
            *error = ReadFileBytesError(number);
    };
    std::vector<std::uint8_t> out;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(sPath, ec);
    if (ec) {
        // A missing file is the normal empty result and sets no error.
        if (ec != std::errc::no_such_file_or_directory)
            fail(ec.value());
        return out;
    }
    // errno is cleared first so that a failure reports this open, not an earlier call.
    errno = 0;
    std::ifstream in(sPath, std::ios::binary);
    if (!in) {
        fail(errno);
        return out;
    }
    if (size > 0) {
        out.resize(static_cast<std::size_t>(size));
        errno = 0;
        in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
        // A short read shrinks the vector to what arrived; with errno still 0 the message counts
        // it as EIO.
        out.resize(static_cast<std::size_t>(in.gcount()));
        if (out.size() != size)
            fail(errno);
    }
    return out;
}

std::string CleanName(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '\n')
            out += ' ';
        else if (c != '?')
            out += c;
    }
    // Only one trailing blank goes, so "a\n\n" becomes "a ".
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string PrintableName(const std::string& s)
{
    static const char kHex[] = "0123456789ABCDEF";
    auto escape = [](std::string& to, unsigned char c) {
        to += "\\x";
        to += kHex[c >> 4];
        to += kHex[c & 0xF];
    };
    std::string out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = p[i];
        // ASCII controls are valid UTF-8, so they are tested first; 0x1B becomes \x1B.
        if (c < 0x20 || c == 0x7F) {
            escape(out, c);
            ++i;
            continue;
        }
        // The longest valid sequence starting here (1 for ASCII), or 0.
        std::size_t n = 0;
        for (std::size_t len = 1; len <= 4 && i + len <= s.size() && n == 0; ++len)
            if (platform::IsValidUtf8(platform::ByteView(p + i, len)))
                n = len;
        if (n == 0) {
            // A byte that starts no valid sequence of up to four bytes is escaped alone, and the
            // scan resumes at the next byte.
            escape(out, c);
            ++i;
        } else {
            out.append(s, i, n);
            i += n;
        }
    }
    return out;
}

} // namespace korvi
