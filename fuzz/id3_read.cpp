// ID3 reading: both tag readers and the writer's collect walk over arbitrary bytes.

#include "fuzz_check.h"

#include "readers/id3_internal.h"

using namespace korvi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::MemorySource source{platform::ByteView(data, size)};
    ID3Tag tag;
    id3::ReadID3v2Tag(source, tag);
    ID3Tag v1;
    // Both readers use one source, but the v1 read fills its own record, so each reader's output
    // is checked on its own.
    id3::ReadID3v1Tag(source, v1);
    for (const ID3Tag* t : {&tag, &v1}) {
        // Each listed text field of both records must be valid UTF-8.
        for (const std::string* field :
             {&t->Artist, &t->Album, &t->Title, &t->Year, &t->Genre, &t->Comment, &t->Track,
              &t->EncodedBy, &t->URL, &t->Copyright, &t->Composer, &t->OrigArtist})
            fuzz::CheckText(*field, "tag field is not UTF-8");
    }
    for (const id3::StoredFrame& frame : id3::CollectFrames(source)) {
        fuzz::Check(id3::IsPlainFrameID(frame.id), "kept frame with a bad identifier");
        fuzz::Check(id3::IsUnmanagedFrame(frame), "kept frame that the writer manages");
        // Runs only on frames that passed both checks; its result is unused and only crashes or
        // aborts count.
        id3::TranscodeForV23(frame);
    }
    return 0;
}
