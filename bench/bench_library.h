#pragma once
// The library the benchmarks load: a db.xml text of `items` items after `header` (the
// document's start up to and including the empty <saves/>).

#include <random>
#include <sstream>
#include <string>

namespace korvi::bench {

// Music with about one artist per 25 songs and one album per 10, some photos, videos
// and playlists: the distinct values grow with the library, as in real ones.
inline std::string MakeBenchLibrary(int items, const char* header)
{
    std::mt19937 rng(7);
    std::ostringstream ss;
    ss << header;
    const int artists = items / 25 + 1, albums = items / 10 + 1;
    for (int i = 0; i < items; ++i) {
        const int kind = i % 10;
        if (kind < 8) {
            ss << "<dbitem><id>mu_Song" << i << "abcdexyzxyzxyzxy</id><type>5</type>"
               << "<format>mp3</format><name>Song number " << i << "</name><artist>Artist "
               << rng() % artists << "</artist><album>Album " << rng() % albums
               << "</album><musicgenre>Genre " << rng() % 60 << "</musicgenre>"
               << "<path>/home/user/Music/Song number " << i << ".mp3</path><size>"
               << 3000000 + rng() % 5000000 << "</size></dbitem>";
        } else if (kind == 8) {
            ss << "<dbitem><id>ph_Pic" << i << "abcdexyzxyzxyzxy</id><type>0</type>"
               << "<format>jpg</format><path>/home/user/Pictures/" << i << ".jpg</path><size>"
               << 2000000 + rng() % 2000000 << "</size><name>Pic " << i
               << "</name><sizeh>480</sizeh><sizew>640</sizew><photogenre>Genre " << rng() % 30
               << "</photogenre><magname></magname><issue></issue></dbitem>";
        } else {
            ss << "<dbitem><id>vd_Clip" << i << "abcdexyzxyzxyzxy</id><type>3</type>"
               << "<format>mp4</format><path>/home/user/Videos/" << i << ".mp4</path><size>"
               << 20000000 + rng() % 9000000 << "</size><name>Clip " << i
               << "</name><thumbpath></thumbpath><vidgenre>Genre " << rng() % 20
               << "</vidgenre><series>Series " << rng() % (items / 200 + 1) << "</series></dbitem>";
        }
    }
    for (int g = 0; items > 0 && g < items / 500 + 1; ++g) {
        ss << "<dbitem><id>pl_List" << g << "abcdexyzxyz</id><type>8</type><name>Playlist " << g
           << "</name><noitems>10</noitems>";
        for (int m = 0; m < 10; ++m)
            ss << "<memid>mu_Song" << (g * 10 + m) * 10 % items << "abcdexyzxyzxyzxy</memid>";
        ss << "<size>40000000</size></dbitem>";
    }
    ss << "</file>";
    return ss.str();
}

} // namespace korvi::bench
