/*
 * Reads and writes the program's options, format lists and watch folders in the database document.
 * One table ties each option element to a member of Options by pointer to member, so LoadOptions
 * and SaveOptions walk the same list: loading keeps the current value of an option whose element
 * is missing or unparsable, and saving rewrites each element in table order. Flags and numbers go
 * through parseNumber, which accepts a trimmed text only when it is wholly one finite number.
 */
#include "core/library/options.h"

#include "core/library/app_state.h"
#include "core/library/database.h"
#include "core/library/db_text.h"
#include "platform/ascii.h"

#include <cmath>
#include <cstdlib>

namespace korvi {

namespace {

std::optional<double> parseNumber(const std::string& text)
{
    std::string t(platform::Trim(text, " \t\r\n"));
    if (t.empty())
        return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // strtod must use up the whole trimmed text: "12abc" is refused, and so is "inf", which parses
    // but is not finite.
    if (end != t.c_str() + t.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The option elements in the order they are written back.
enum class Kind { Flag, Int, Text };
// In each entry exactly one of flag, number and text is set, the one that matches kind.
struct OptionDef {
    const char* element;
    Kind kind;
    bool Options::*flag;
    std::int16_t Options::*number;
    std::string Options::*text;
};

const OptionDef kOptions[] = {
    {"bfirsttime", Kind::Flag, &Options::gFirstTime, nullptr, nullptr},
    {"bgroupzip", Kind::Flag, &Options::gGroupZip, nullptr, nullptr},
    {"bautogroup", Kind::Flag, &Options::gAutoGroup, nullptr, nullptr},
    {"bscanonappstart", Kind::Flag, &Options::gScanOnAppStart, nullptr, nullptr},
    {"baddhiddenfiles", Kind::Flag, &Options::gAddHiddenFiles, nullptr, nullptr},
    {"ividthumbmode", Kind::Int, nullptr, &Options::gVidThumbMode, nullptr},
    {"buse280vidfolder", Kind::Flag, &Options::gUse280VidFolder, nullptr, nullptr},
    {"sdefaultdbpath", Kind::Text, nullptr, nullptr, &Options::gDefaultDBPath},
};

} // namespace

std::optional<bool> ParseFlag(const std::string& text)
{
    std::string t = platform::ToLowerAscii(std::string(platform::Trim(text, " \t\r\n")));
    if (t == "true")
        return true;
    if (t == "false")
        return false;
    // Any other number is a flag too: "0" and "0.0" give false, "2" or "-1" give true.
    if (auto v = parseNumber(t))
        return *v != 0;
    return std::nullopt;
}

std::optional<int> ParseInt16(const std::string& text)
{
    auto v = parseNumber(text);
    if (!v)
        return std::nullopt;
    double r = std::nearbyint(*v); // halves to even, as the stored numbers were rounded
    // 2.5 rounds to 2 and 32767.4 to 32767, but 32767.6 rounds to 32768 and is refused.
    if (r < -32768 || r > 32767)
        return std::nullopt;
    return static_cast<int>(r);
}

void LoadOptions(AppState& app)
{
    pugi::xml_node options = app.gDBDoc.options();
    for (const OptionDef& def : kOptions) {
        pugi::xml_node e = options.child(def.element);
        if (!e)
            continue;
        const std::string text = StoredText(e);
        switch (def.kind) {
        case Kind::Flag:
            if (auto f = ParseFlag(text))
                app.options.*def.flag = *f;
            break;
        case Kind::Int:
            if (auto n = ParseInt16(text))
                app.options.*def.number = static_cast<std::int16_t>(*n);
            break;
        case Kind::Text:
            // A text option is taken as stored, even when empty.
            app.options.*def.text = text;
            break;
        }
    }
}

void SaveOptions(AppState& app)
{
    pugi::xml_node options = app.gDBDoc.ensureOptions();
    for (const OptionDef& def : kOptions) {
        std::string text;
        switch (def.kind) {
        case Kind::Flag:
            text.assign(1, app.options.*def.flag ? '1' : '0');
            break;
        case Kind::Int:
            text = std::to_string(app.options.*def.number);
            break;
        case Kind::Text:
            text = XmlSafeText(app.options.*def.text);
            break;
        }
        // The new element is put where the old one stood and the old one is removed afterwards, so
        // the element keeps its place among its siblings while its content is replaced whole;
        // without an old one it goes at the end. An empty text leaves the element with no content.
        pugi::xml_node old = options.child(def.element);
        pugi::xml_node fresh =
            old ? options.insert_child_before(def.element, old) : options.append_child(def.element);
        if (!text.empty())
            fresh.append_child(pugi::node_pcdata).set_value(text.c_str());
        if (old)
            options.remove_child(old);
    }
}

void LoadSupportedFileTypes(AppState& app)
{
    app.gMusicFormats = app.gDBDoc.supportedFormats(FormatList::Music);
    app.gVideoFormats = app.gDBDoc.supportedFormats(FormatList::Video);
    app.gPhotoFormats = app.gDBDoc.supportedFormats(FormatList::Photo);
}

void LoadWatchFolders(AppState& app)
{
    // Without any folder element the flag stays true and the earlier gWatchFolders list is kept;
    // the first folder found clears that list once.
    app.gNoWatchFolders = true;
    pugi::xml_node watch = app.gDBDoc.watch();
    bool first = true;
    // A missing or unparsable music, video or photo flag reads as 0.
    auto flag = [&](pugi::xml_node folder, const char* name) {
        auto n = ParseInt16(app.gDBDoc.GetNodeElement(folder, name));
        return static_cast<std::int16_t>(n.value_or(0));
    };
    for (pugi::xml_node c = watch.first_child(); c; c = c.next_sibling()) {
        const std::string_view name = c.name();
        if (name == "folder") {
            if (first) {
                app.gWatchFolders.clear();
                app.gNoWatchFolders = false;
                first = false;
            }
            WatchFolder wf;
            // Paths are stored as the user gave them, so they are read back raw.
            pugi::xml_node path = c.child("path");
            if (path)
                wf.sPath = StoredText(path);
            else
                app.gDBDoc.GetNodeElement(c, "path"); // logs the missing element
            wf.iMusic = flag(c, "music");
            wf.iVideo = flag(c, "video");
            wf.iPhoto = flag(c, "photo");
            app.gWatchFolders.push_back(std::move(wf));
        } else if (name == "delay") {
            // An unparsable delay leaves gScanDelay as it was.
            if (auto n = ParseInt16(StoredText(c)))
                app.gScanDelay = static_cast<std::int16_t>(*n);
        }
    }
}

} // namespace korvi
