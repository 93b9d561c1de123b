#pragma once
// RunLog.txt: one run of the program, one entry per line, ended by CR LF.
// "date time<TAB>CATEGORY<TAB>message".

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace korvi {

class RunLog {
public:
    using Clock = std::function<std::time_t()>;

    // Creates the file anew and writes the banner. False when it cannot be created.
    bool open(const std::filesystem::path& file);
    bool isOpen() const { return out_.is_open(); }
    void write(const std::string& sMessage, const std::string& sCategory);
    void close();

    // The clock the lines are stamped with; tests set a fixed one.
    void setClock(Clock clock) { clock_ = std::move(clock); }
    std::string now() const;

private:
    void writeRaw(const std::string& line);

    std::ofstream out_;
    Clock clock_;
};

// The general date format of the user's locale: short date, a blank, long time; at
// exactly midnight the time is left out.
std::string FormatGeneralDate(std::time_t t);

} // namespace korvi
