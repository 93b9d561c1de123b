#pragma once
// RunLog.txt: one run of the program, one entry per line, ended by CR LF.
// "date time<TAB>CATEGORY<TAB>message".

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace korvi {

class RunLog {
public:
    using Clock = std::function<std::time_t()>;
    // Sees each line as it goes to the file, without its CR LF, on the writing thread.
    using LineListener = std::function<void(const std::string& line)>;
    // Keeps a listener subscribed while it lives; may outlive the log.
    using ListenerToken = std::shared_ptr<const LineListener>;

    // Creates the file anew and writes the banner. False when it cannot be created.
    bool open(const std::filesystem::path& file);
    bool isOpen() const { return out_.is_open(); }
    void write(const std::string& sMessage, const std::string& sCategory);
    void close();

    // The clock the lines are stamped with; tests set a fixed one.
    void setClock(Clock clock) { clock_ = std::move(clock); }
    std::string now() const;

    // Subscribes `listener` to the lines written from now on, until the token is dropped.
    [[nodiscard]] ListenerToken listen(LineListener listener);

private:
    void writeRaw(const std::string& line);

    std::ofstream out_;
    Clock clock_;
    std::mutex listenersMutex_;
    std::vector<std::weak_ptr<const LineListener>> listeners_;
};

// The general date format of the user's locale: short date, a blank, long time; at
// exactly midnight the time is left out.
std::string FormatGeneralDate(std::time_t t);

} // namespace korvi
