// The old-database converter over arbitrary text: the converted database loads again,
// with every element and text as converted.

#include "fuzz_check.h"

#include "core/library/database.h"
#include "core/library/db_convert.h"

#include <string_view>

using namespace korvi;

namespace {

// Walks both trees in step and recurses into each non-text child. A text node must meet equal text
// at the same place, and any other node must meet a node of the same name.
void checkSame(pugi::xml_node converted, pugi::xml_node loaded)
{
    pugi::xml_node a = converted.first_child(), b = loaded.first_child();
    for (; a; a = a.next_sibling()) {
        if (a.type() == pugi::node_pcdata) {
            fuzz::Check(b && b.type() == pugi::node_pcdata &&
                            std::string_view(a.value()) == b.value(),
                        "a text reads back changed");
        } else {
            fuzz::Check(b && std::string_view(a.name()) == b.name(), "an element is lost");
            checkSame(a, b);
        }
        b = b.next_sibling();
    }
    // A node left over in `loaded` after the walk means the reload added something.
    fuzz::Check(!b, "an element appeared");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Database converted;
    ConvertDBText(std::string_view(reinterpret_cast<const char*>(data), size), converted);
    const std::string xml = converted.toString();
    // Checked before loading, so bad bytes are reported as a UTF-8 fault rather than as a load
    // failure.
    fuzz::CheckText(xml, "the database is not UTF-8");
    Database loaded;
    fuzz::Check(loaded.loadString(xml).ok, "the converted database does not load");
    checkSame(converted.root(), loaded.root());
    return 0;
}
