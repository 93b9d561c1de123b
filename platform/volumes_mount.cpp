// The real volume source: /proc/self/mountinfo, sysfs and statvfs.

#include "platform/volumes.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <fstream>
#include <linux/magic.h>
#include <map>
#include <poll.h>
#include <sstream>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace korvi::platform {

namespace {

// Decodes the octal escapes the kernel writes for blanks and backslashes.
std::string Unescape(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash followed by three octal digits becomes that byte, so "My\040Stick" turns
        // into "My Stick". Values above 255, such as \777, stay as written.
        if (s[i] == '\\' && i + 3 < s.size()) {
            bool octal = true;
            int value = 0;
            for (std::size_t k = 1; k <= 3; ++k) {
                char c = s[i + k];
                if (c < '0' || c > '7') {
                    octal = false;
                    break;
                }
                value = value * 8 + (c - '0');
            }
            if (octal && value < 256) {
                out.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

std::vector<std::string_view> SplitBlanks(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        // Runs of spaces count as one separator, and leading or trailing spaces give no empty
        // field.
        std::size_t b = line.find_first_not_of(' ', pos);
        if (b == std::string_view::npos)
            break;
        std::size_t e = line.find(' ', b);
        if (e == std::string_view::npos)
            e = line.size();
        fields.push_back(line.substr(b, e - b));
        pos = e;
    }
    return fields;
}

bool ParseUnsigned(std::string_view s, unsigned& out)
{
    // At most nine digits, so the largest value, 999999999, fits an unsigned without overflow. An
    // empty field, a sign or any other non-digit fails.
    if (s.empty() || s.size() > 9)
        return false;
    unsigned v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    out = v;
    return true;
}

bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

bool ReadSmallFile(const std::filesystem::path& p, std::string& out)
{
    std::ifstream in(p, std::ios::binary);
    // A file that cannot be opened returns false and leaves `out` as it was.
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// The mount entries that matter: pseudo and network file systems left out, and of
// several mounts at one mount point only the one on top.
std::vector<MountEntry> VisibleEntries(const std::string& text)
{
    std::vector<MountEntry> all = ParseMountInfo(text);
    // Later lines overwrite earlier ones, so each mount point keeps the index of its last line.
    std::map<std::string, std::size_t> top; // mount point -> index of the last entry
    for (std::size_t i = 0; i < all.size(); ++i)
        top[all[i].mountPoint] = i;
    // Reaching a mount point under a network mount would look the path up on the
    // network: such mounts are left out as well (but for a network root file system,
    // which every path goes through anyway).
    std::vector<std::string> network;
    for (const MountEntry& e : all) {
        if (e.mountPoint != "/" && IsNetworkFileSystem(e.fsType, e.source))
            network.push_back(e.mountPoint + "/");
    }
    auto underNetwork = [&](const std::string& mountPoint) {
        return std::any_of(network.begin(), network.end(),
                           [&](const std::string& n) { return StartsWith(mountPoint, n); });
    };
    std::vector<MountEntry> out;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const MountEntry& e = all[i];
        // An entry covered by a later mount at the same point is skipped.
        if (top[e.mountPoint] != i)
            continue;
        if (IsPseudoFileSystem(e.fsType) || IsNetworkFileSystem(e.fsType, e.source) ||
            underNetwork(e.mountPoint))
            continue;
        out.push_back(e);
    }
    return out;
}

std::uint64_t DeviceNumber(const MountEntry& e)
{
    // makedev packs major and minor as st_dev does, so deviceId can be compared with stat results.
    return static_cast<std::uint64_t>(makedev(e.major, e.minor));
}

} // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text)
{
    std::vector<MountEntry> entries;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A last line without a newline still counts; pos then passes the end and the loop stops.
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos)
            nl = text.size();
        std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;

        std::vector<std::string_view> f = SplitBlanks(line);
        // id parent major:minor root mount-point options [optional...] - type source super
        auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
        // The six fixed fields must come before the "-", and at least the type and source after
        // it. The optional fields vary in number, which is why the type is found from the dash. In
        // "25 1 8:1 / /media/a rw - vfat /dev/sdb1 rw" the dash is at index 6.
        if (f.size() < 6 || dash == f.end() || dash - f.begin() < 6 || f.end() - dash < 3)
            continue;
        MountEntry e;
        unsigned id = 0;
        unsigned parent = 0;
        std::string_view dev = f[2];
        std::size_t colon = dev.find(':');
        // Both ids and both halves of major:minor must be plain decimal; otherwise the line is
        // skipped.
        if (!ParseUnsigned(f[0], id) || !ParseUnsigned(f[1], parent) ||
            colon == std::string_view::npos || !ParseUnsigned(dev.substr(0, colon), e.major) ||
            !ParseUnsigned(dev.substr(colon + 1), e.minor))
            continue;
        e.mountId = static_cast<int>(id);
        e.parentId = static_cast<int>(parent);
        e.root = Unescape(f[3]);
        e.mountPoint = NormalizeMountPoint(Unescape(f[4]));
        e.fsType = Unescape(dash[1]);
        e.source = Unescape(dash[2]);
        // A mount point that is empty or relative after decoding drops the line.
        if (e.mountPoint.empty() || e.mountPoint.front() != '/')
            continue;
        entries.push_back(std::move(e));
    }
    return entries;
}

bool IsPseudoFileSystem(std::string_view fsType)
{
    static constexpr std::array<std::string_view, 28> kPseudo = {
        "proc",   "sysfs",     "devtmpfs",    "devpts",  "securityfs", "cgroup",      "cgroup2",
        "pstore", "efivarfs",  "bpf",         "debugfs", "tracefs",    "configfs",    "fusectl",
        "mqueue", "hugetlbfs", "binfmt_misc", "autofs",  "rpc_pipefs", "nfsd",        "selinuxfs",
        "nsfs",   "devfs",     "usbfs",       "sockfs",  "pipefs",     "fuse.portal", "fuse.lxcfs"};
    // Exact match only, so a "fuse." type is pseudo only when its full name is listed.
    return std::find(kPseudo.begin(), kPseudo.end(), fsType) != kPseudo.end();
}

bool IsNetworkFileSystem(std::string_view fsType, std::string_view source)
{
    static constexpr std::array<std::string_view, 27> kNetwork = {
        "nfs",          "nfs4",           "cifs",
        "smb3",         "smbfs",          "ncpfs",
        "afs",          "ceph",           "glusterfs",
        "9p",           "coda",           "lustre",
        "gfs2",         "ocfs2",          "davfs",
        "sshfs",        "fuse.sshfs",     "fuse.rclone",
        "fuse.s3fs",    "fuse.curlftpfs", "fuse.gvfsd-fuse",
        "fuse.davfs2",  "fuse.glusterfs", "fuse.ceph-fuse",
        "fuse.gcsfuse", "fuse.juicefs",   "fuse.smbnetfs"};
    if (std::find(kNetwork.begin(), kNetwork.end(), fsType) != kNetwork.end())
        return true;
    // "server:/export", "user@host:path", "//server/share"
    if (StartsWith(source, "//"))
        return true;
    std::size_t colon = source.find(':');
    // Otherwise the source needs a colon with something before it and before the first "/", and
    // must not start with "/". "host:/path" has its colon at 4 and its "/" at 5, so it counts;
    // "/dev/sdb1" does not.
    return colon != std::string_view::npos && colon > 0 && !StartsWith(source, "/") &&
           source.find('/') != std::string_view::npos && source.find('/') > colon;
}

bool IsUnderMediaFolder(std::string_view mountPoint)
{
    for (std::string_view base : {std::string_view("/media/"), std::string_view("/run/media/")}) {
        // At least one character must follow the base, so "/media/" itself is not under it.
        if (StartsWith(mountPoint, base) && mountPoint.size() > base.size())
            return true;
    }
    return false;
}

bool SysfsRemovable(const std::filesystem::path& sysRoot, unsigned major, unsigned minor)
{
    if (major == 0)
        return false;
    std::filesystem::path dev =
        sysRoot / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor));
    std::string text;
    // A partition has no "removable" of its own: its disk, one folder up, has it.
    if (!ReadSmallFile(dev / "removable", text) && !ReadSmallFile(dev / ".." / "removable", text))
        return false;
    // Only a leading '1' counts; an empty file or "0" means fixed.
    return !text.empty() && text[0] == '1';
}

std::optional<SpaceInfo> ReadSpace(const std::string& path)
{
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0)
        return std::nullopt;
    // statvfs counts blocks in f_frsize units, with f_bsize used when f_frsize is 0. For example,
    // f_frsize 4096 and f_bavail 1000 give 4096000 free bytes.
    std::uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    SpaceInfo s;
    s.freeBytes = static_cast<std::uint64_t>(st.f_bavail) * unit;
    s.totalBytes = static_cast<std::uint64_t>(st.f_blocks) * unit;
    return s;
}

MountTableVolumeSource::MountTableVolumeSource() : MountTableVolumeSource(Options{}) {}

MountTableVolumeSource::MountTableVolumeSource(Options options) : options_(std::move(options))
{
    // Defaulting here means readSpace can always call `space`.
    if (!options_.space)
        options_.space = ReadSpace;
}

MountTableVolumeSource::~MountTableVolumeSource()
{
    if (tableFd_ >= 0)
        ::close(tableFd_);
}

std::string MountTableVolumeSource::table()
{
    // One lock guards the descriptor, the flag and the cached text across threads. The text is
    // returned as a copy.
    std::lock_guard lock(tableMutex_);
    if (tableFd_ < 0) {
        const int fd = ::open(options_.mountInfo.c_str(), O_RDONLY | O_CLOEXEC);
        struct statfs fsInfo {};
        // Only a proc file stays open, because the poll below depends on the kernel's change
        // notice. Any other file, or a failed open, is read afresh at every call and never cached;
        // opening is tried again on the next call.
        if (fd >= 0 && ::fstatfs(fd, &fsInfo) == 0 && fsInfo.f_type == PROC_SUPER_MAGIC) {
            tableFd_ = fd;
        } else {
            if (fd >= 0)
                ::close(fd);
            std::string text;
            ReadSmallFile(options_.mountInfo, text);
            return text;
        }
    } else {
        // The kernel's table wakes a poll for POLLPRI once after every mount or unmount
        // since the last poll (or since it was opened): unchanged, the text read before
        // still holds.
        pollfd changed{tableFd_, POLLPRI, 0};
        // The zero timeout makes this a check that never blocks.
        if (::poll(&changed, 1, 0) > 0 && (changed.revents & POLLPRI))
            tableRead_ = false;
    }
    if (!tableRead_)
        tableRead_ = ReadSmallFile(options_.mountInfo, tableText_);
    return tableRead_ ? tableText_ : std::string();
}

namespace {

// The device's entries: removable when one lies under a media folder or sysfs says so.
bool DeviceRemovable(const std::vector<MountEntry>& entries, const MountEntry& e,
                     const std::filesystem::path& sysRoot)
{
    // Any mount of the device under a media folder makes all its mount points removable, bind
    // mounts elsewhere included.
    for (const MountEntry& other : entries) {
        if (other.major == e.major && other.minor == e.minor &&
            IsUnderMediaFolder(other.mountPoint))
            return true;
    }
    return SysfsRemovable(sysRoot, e.major, e.minor);
}

Volume MakeVolume(const MountEntry& e, bool removable)
{
    // ready and both space fields keep their zero defaults until readSpace fills them.
    Volume v;
    v.mountPoint = e.mountPoint;
    v.deviceId = DeviceNumber(e);
    v.fsType = e.fsType;
    v.source = e.source;
    v.removable = removable;
    return v;
}

} // namespace

std::vector<Volume> MountTableVolumeSource::mounts()
{
    std::vector<MountEntry> entries = VisibleEntries(table());
    // One entry per device: the whole file system before a folder of it, then the
    // first mount point.
    std::map<std::pair<unsigned, unsigned>, const MountEntry*> chosen;
    for (const MountEntry& e : entries) {
        // The first entry of a device finds a null slot and becomes its candidate; the pointers
        // stay valid because `entries` is not changed afterwards.
        const MountEntry*& best = chosen[{e.major, e.minor}];
        if (!best) {
            best = &e;
            continue;
        }
        bool eWhole = e.root == "/";
        bool bestWhole = best->root == "/";
        // A whole mount wins over a folder mount; between two of the same kind, the smaller mount
        // point wins. A device at "/media/b" with root "/" and at "/home/x" with root "/data"
        // gives "/media/b".
        if (eWhole != bestWhole ? eWhole : e.mountPoint < best->mountPoint)
            best = &e;
    }
    std::vector<Volume> volumes;
    for (const auto& [dev, e] : chosen)
        volumes.push_back(MakeVolume(*e, DeviceRemovable(entries, *e, options_.sysRoot)));
    // The map is ordered by device number, so the volumes are sorted again by mount point.
    std::sort(volumes.begin(), volumes.end(),
              [](const Volume& a, const Volume& b) { return a.mountPoint < b.mountPoint; });
    return volumes;
}

void MountTableVolumeSource::readSpace(Volume& v)
{
    // Runs without taking the table lock, so a hung query does not hold up table reads in other
    // threads.
    std::optional<SpaceInfo> s = options_.space(v.mountPoint);
    v.ready = s.has_value();
    v.freeBytes = s ? s->freeBytes : 0;
    v.totalBytes = s ? s->totalBytes : 0;
}

std::optional<Volume> MountTableVolumeSource::findMount(const std::string& mountPoint)
{
    std::string wanted = NormalizeMountPoint(mountPoint);
    std::vector<MountEntry> entries = VisibleEntries(table());
    // The search runs before the one-per-device choice, so every bind mount point is found, with
    // the removable result mounts() would give its device.
    for (const MountEntry& e : entries) {
        if (e.mountPoint == wanted)
            return MakeVolume(e, DeviceRemovable(entries, e, options_.sysRoot));
    }
    return std::nullopt;
}

std::shared_ptr<VolumeSource> MakeMountTableVolumeSource()
{
    return std::make_shared<MountTableVolumeSource>();
}

} // namespace korvi::platform
