/*
 * Maps between ID3v1 genre numbers and names through one fixed table of 148 names in list order.
 * GetGenreName and GetGenreIndex each go one way. ResolveGenre turns a parenthesised reference in
 * frame text into a name, and FormatGenre writes a known name as "(index)Name". Resolving a
 * formatted genre therefore gives back the table's spelling of the name: "rock" formats to
 * "(17)Rock", which resolves to "Rock". Text that matches nothing passes through both unchanged.
 */
#include "platform/ascii.h"
#include "readers/id3.h"
#include "readers/id3_internal.h"

#include <array>
#include <charconv>

namespace korvi {

namespace {

// clang-format off
constexpr std::array<std::string_view, kGenreCount> kGenres = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
    "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",
    "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno",
    "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental",
    "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "Alt. Rock", "Bass", "Soul", "Punk",
    "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic",
    "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream",
    "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle",
    "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer",
    "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll",
    "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin",
    "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock",
    "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening",
    "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony",
    "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba",
    "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock",
    "Drum Solo", "A capella", "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House",
    "Hardcore", "Terror", "Indie", "BritPop", "Negerpunk", "Polsk Punk", "Beat",
    "Christian Gangsta", "Heavy Metal", "Black Metal", "Crossover", "Contemporary C",
    "Christian Rock", "Merengue", "Salsa", "Thrash Metal", "Anime", "JPop", "SynthPop",
};
// clang-format on

} // namespace

std::string GetGenreName(int index)
{
    // Guards the array access: kNoGenre (255), as read from an ID3v1 genre byte, gives "".
    if (index < 0 || index >= kGenreCount)
        return {};
    return std::string(kGenres[static_cast<std::size_t>(index)]);
}

int GetGenreIndex(std::string_view name)
{
    // Blanks are trimmed and case is ignored, so " rock " gives 17; with no match the result is
    // kNoGenre.
    name = id3::TrimBlanks(name);
    for (int i = 0; i < kGenreCount; ++i) {
        if (platform::EqualNoCase(kGenres[static_cast<std::size_t>(i)], name))
            return i;
    }
    return kNoGenre;
}

std::string ResolveGenre(std::string_view text)
{
    std::size_t open = text.find('(');
    std::size_t close = text.find(')');
    // Uses the first "(" and the first ")" anywhere in the text. Text without both, or with ")"
    // first as in "x)(17)", comes back unchanged.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::string(text);
    // Only the text between the parentheses counts; anything after ")" is dropped, so
    // "(17)Anything" gives "Rock".
    std::string_view inner = text.substr(open + 1, close - open - 1);
    if (inner == "RX")
        return "Remix";
    if (inner == "CR")
        return "Cover";
    // An empty or non-digit inside, such as "()" or "(1a)", leaves the whole text unchanged.
    bool digits = !inner.empty();
    for (char c : inner)
        digits = digits && c >= '0' && c <= '9';
    if (!digits)
        return std::string(text);
    int n = 0;
    // Every character is a digit here, so from_chars fails only when the number does not fit an
    // int. A number that fits but is 148 or more, such as "(200)", also gives "" through
    // GetGenreName.
    auto [end, error] = std::from_chars(inner.data(), inner.data() + inner.size(), n);
    if (error != std::errc())
        return {}; // a number far beyond the list
    return GetGenreName(n);
}

std::string FormatGenre(std::string_view text)
{
    // Only exact table names are rewritten. "(17)Rock" itself is no name in the table, so
    // formatting it again leaves it as it is.
    int index = GetGenreIndex(text);
    if (index == kNoGenre)
        return std::string(text);
    return "(" + std::to_string(index) + ")" + GetGenreName(index);
}

} // namespace korvi
