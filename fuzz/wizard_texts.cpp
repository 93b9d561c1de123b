// The wizard's page file and the firmware list over arbitrary text.

#include "fuzz_check.h"

#include "core/app/wizard_texts.h"
#include "core/stick/firmware.h"

#include <string_view>

using namespace korvi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t pageBytes = 0;
    for (int page = 0; page <= kWizardPages + 1; ++page) {
        const std::string t = ReadPageText(text, page);
        fuzz::Check(t.empty() || t.front() == '\r', "page text does not start a line");
        fuzz::Check(t.find('\n') == std::string::npos, "line feed left in a page text");
        pageBytes += t.size();
    }
    // Every line lands in at most one page: no text grows past the file's.
    fuzz::Check(pageBytes <= 2 * size + 1, "page texts larger than the file");
    for (const std::string& v : ParseFirmwareList(text)) {
        fuzz::Check(v.find_first_of("\r\n") == std::string::npos, "line end in a version");
        if (auto n = FirmwareValue(v))
            fuzz::Check(*n >= 0, "negative firmware value");
    }
    return 0;
}
