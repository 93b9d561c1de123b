/*
 * Writes the run log. open truncates the file and writes a banner with the start time and a rule
 * of 54 dashes. write stamps each entry with now(), the upper-cased category and the cleaned
 * message, separated by tabs. writeRaw ends every line with CR LF, flushes it, then hands it to
 * each listener still alive. write drops entries made before open or after close.
 */
#include "core/library/run_log.h"

#include "core/library/file_routines.h"
#include "platform/ascii.h"

namespace korvi {

std::string FormatGeneralDate(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    // At exactly 00:00:00 only the short date is written, with no time after it.
    const bool midnight = tm.tm_hour == 0 && tm.tm_min == 0 && tm.tm_sec == 0;
    char buf[128];
    std::size_t n = std::strftime(buf, sizeof buf, midnight ? "%x" : "%x %X", &tm);
    return std::string(buf, n);
}

std::string RunLog::now() const
{
    return FormatGeneralDate(clock_ ? clock_() : std::time(nullptr));
}

bool RunLog::open(const std::filesystem::path& file)
{
    close();
    out_.open(file, std::ios::binary | std::ios::trunc);
    if (!out_)
        return false;
    writeRaw("Korvi started at " + now());
    writeRaw(std::string(54, '-'));
    return static_cast<bool>(out_);
}

void RunLog::writeRaw(const std::string& line)
{
    out_ << line << "\r\n";
    out_.flush();
    // Expired listeners are pruned on every line. The live ones are copied out under the lock and
    // called after it is released, so a listener that calls listen does not deadlock on the
    // non-recursive mutex.
    std::vector<ListenerToken> live;
    {
        std::lock_guard lock(listenersMutex_);
        std::erase_if(listeners_, [](const auto& l) { return l.expired(); });
        for (const auto& l : listeners_)
            if (ListenerToken t = l.lock())
                live.push_back(std::move(t));
    }
    for (const ListenerToken& t : live)
        (*t)(line);
}

RunLog::ListenerToken RunLog::listen(LineListener listener)
{
    auto token = std::make_shared<const LineListener>(std::move(listener));
    std::lock_guard lock(listenersMutex_);
    listeners_.push_back(token);
    return token;
}

void RunLog::write(const std::string& sMessage, const std::string& sCategory)
{
    if (!out_.is_open())
        return;
    writeRaw(now() + "\t" + platform::ToUpperAscii(sCategory) + "\t" + CleanName(sMessage));
}

void RunLog::close()
{
    if (out_.is_open())
        out_.close();
}

} // namespace korvi
