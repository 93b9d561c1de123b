#pragma once
// Memory for the node pages of a large XML document while it is parsed.
//
// pugixml takes its node pages from malloc, and the parser then touches each fresh
// memory page for the first time: one page fault per 4 KB, some 15,000 of them for a
// 50,000-item library, each costly on a virtual machine. While an XmlPageScope lives,
// the pages pugixml asks for on that thread are carved instead from blocks of 2 MB that
// are asked for as huge pages, each of which then faults in whole when it is first
// written. Everywhere else (other threads, small documents, the changes made after the
// load) pugixml allocates through malloc as before.
//
// A page freed later (pugixml frees a page once all its nodes are removed) stays with its
// block; a block goes back to the system when all its pages are freed (at the latest when
// the document is let go of).

#include <cstddef>

namespace korvi {

class XmlPageScope {
public:
    // `bulk` false: a scope that changes nothing, for a document too small to gain.
    explicit XmlPageScope(bool bulk = true);
    // The unused end of the last block is given back.
    ~XmlPageScope();
    XmlPageScope(const XmlPageScope&) = delete;
    XmlPageScope& operator=(const XmlPageScope&) = delete;

private:
    bool bulk_;
};

// How the blocks' memory is had from the system.
enum class XmlPagePolicy {
    // Each 2 MB of a block faults in as one huge page when it is first written: the
    // program's own, measured the faster of the two (bench/start_up).
    HugeOnFault,
    // Each block is made present in one call when it is mapped.
    HugePrefault,
};
// For measurements: how the pages of the documents parsed from now on are had.
void SetXmlPagePolicy(XmlPagePolicy policy);

// How many blocks hold pages now, and their mapped bytes: for tests.
struct XmlPageStats {
    std::size_t blocks = 0;
    std::size_t bytes = 0;
};
XmlPageStats CurrentXmlPageStats();

} // namespace korvi
