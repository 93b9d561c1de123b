// Mounted volumes in place of drive letters: the mount-table source on a made-up
// mount table and sysfs, and the fake source that other tests use.

#include "platform/volumes.h"
#include "support/volumes_fake.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <sys/sysmacros.h>
#include <vector>

namespace korvi::platform {
namespace {

using test::TempDir;

namespace fs = std::filesystem;

TEST(MountInfo, ParsesLines)
{
    // Of these eight lines the test expects only four entries, from the first, second, fourth and
    // last lines. The garbage line, the non-numeric major "x:1", the relative mount point and the
    // line with no lone "-" separator yield nothing. The optional fields "shared:5 master:1"
    // before the dash are passed over.
    const std::string text =
        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "45 27 0:40 / /media/My\\040Stick\\134x rw,relatime shared:5 master:1 - tmpfs tmpfs "
        "rw,size=1024k\n"
        "garbage line\n"
        "46 27 8:17 /sub /mnt/bind/ rw - vfat /dev/sdb1 rw\n"
        "47 27 x:1 / /bad rw - vfat /dev/sdb1 rw\n"
        "48 27 8:1 / relative rw - vfat /dev/sdb1 rw\n"
        "49 27 8:2 / /no-dash rw vfat /dev/sdb1 rw\n"
        "50 27 0:66 / /srv/x rw - fuse.sshfs me@host:/home rw";
    std::vector<MountEntry> e = ParseMountInfo(text);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].mountId, 27);
    EXPECT_EQ(e[0].parentId, 1);
    EXPECT_EQ(e[0].major, 254u);
    EXPECT_EQ(e[0].minor, 0u);
    EXPECT_EQ(e[0].mountPoint, "/");
    EXPECT_EQ(e[0].fsType, "ext4");
    EXPECT_EQ(e[0].source, "/dev/vda");

    // The octal escapes of the mount table are decoded: "\040" becomes a space and "\134" a single
    // backslash.
    EXPECT_EQ(e[1].mountPoint, "/media/My Stick\\x");
    EXPECT_EQ(e[1].fsType, "tmpfs");
    EXPECT_EQ(e[1].major, 0u);
    EXPECT_EQ(e[1].minor, 40u);

    EXPECT_EQ(e[2].root, "/sub");
    // The trailing slash of "/mnt/bind/" is trimmed from the mount point, while the bind's root
    // "/sub" is kept in its own field.
    EXPECT_EQ(e[2].mountPoint, "/mnt/bind");

    EXPECT_EQ(e[3].fsType, "fuse.sshfs");
    EXPECT_EQ(e[3].source, "me@host:/home");
}

TEST(MountInfo, FileSystemKinds)
{
    // fuse.portal counts as pseudo while fuse.fusefat and fuseblk do not, so the subtype after
    // "fuse." decides, not the prefix alone.
    for (const char* t : {"proc", "sysfs", "cgroup2", "autofs", "devpts", "fuse.portal"})
        EXPECT_TRUE(IsPseudoFileSystem(t)) << t;
    for (const char* t : {"vfat", "exfat", "ext4", "tmpfs", "fuse.fusefat", "fuseblk", "ntfs3"})
        EXPECT_FALSE(IsPseudoFileSystem(t)) << t;

    struct NetCase {
        const char* type;
        const char* source;
        bool network;
    };
    // nfs4 and cifs are network by type. For an unknown FUSE type the source decides: "host:/path"
    // and "//host/x" are network, but "/tmp/img:1", an absolute path that happens to hold a colon,
    // is not. A 9p share counts as network, and a UUID= source or a zfs dataset name does not.
    const NetCase cases[] = {
        {"nfs4", "server:/export", true},
        {"cifs", "//server/share", true},
        {"fuse.sshfs", "me@host:", true},
        {"fuse.mystery", "host:/path", true},
        {"fuse.mystery", "//host/x", true},
        {"vfat", "/dev/sdb1", false},
        {"tmpfs", "tmpfs", false},
        {"fuse.fusefat", "/tmp/img:1", false},
        {"9p", "C:\\", true},
        {"ext4", "UUID=1234", false},
        {"zfs", "rpool/ROOT/debian", false},
    };
    for (const NetCase& c : cases)
        EXPECT_EQ(IsNetworkFileSystem(c.type, c.source), c.network) << c.type << " " << c.source;

    // A mount point counts only with a component below /media or /run/media. The folders
    // themselves, with or without a slash, and look-alikes such as "/mediaX" or a "media" deeper
    // down do not.
    EXPECT_TRUE(IsUnderMediaFolder("/media/STICK"));
    EXPECT_TRUE(IsUnderMediaFolder("/media/user/STICK"));
    EXPECT_TRUE(IsUnderMediaFolder("/run/media/user/CARD"));
    EXPECT_FALSE(IsUnderMediaFolder("/media"));
    EXPECT_FALSE(IsUnderMediaFolder("/media/"));
    EXPECT_FALSE(IsUnderMediaFolder("/mediaX/a"));
    EXPECT_FALSE(IsUnderMediaFolder("/mnt/media/a"));
    EXPECT_FALSE(IsUnderMediaFolder("/run/media"));
}

// Parent folders are made first so the sysfs fixtures can be written at any depth in one call.
void WriteFile(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A sysfs with a USB stick sdb (removable) and its partition sdb1, a fixed disk sda
// and its partition sda1, and a loop device without a "removable" entry.
fs::path MakeSysfs(const fs::path& base)
{
    // Each link in sys/dev/block is named "major:minor" and points into sys/devices, as the kernel
    // lays it out. The partition folders hold no "removable" file, so 8:17 can only be answered
    // through its parent disk sdb.
    fs::path sys = base / "sys";
    fs::path usb = sys / "devices" / "usb1" / "block" / "sdb";
    fs::path ata = sys / "devices" / "ata1" / "block" / "sda";
    WriteFile(usb / "removable", "1\n");
    WriteFile(usb / "sdb1" / "partition", "1\n");
    WriteFile(ata / "removable", "0\n");
    WriteFile(ata / "sda1" / "partition", "1\n");
    fs::create_directories(sys / "devices" / "virtual" / "block" / "loop0");
    fs::path links = sys / "dev" / "block";
    fs::create_directories(links);
    // The relative targets climb from sys/dev/block back to sys, so the links resolve inside the
    // temporary tree.
    fs::create_directory_symlink("../../devices/usb1/block/sdb", links / "8:16");
    fs::create_directory_symlink("../../devices/usb1/block/sdb/sdb1", links / "8:17");
    fs::create_directory_symlink("../../devices/ata1/block/sda", links / "8:0");
    fs::create_directory_symlink("../../devices/ata1/block/sda/sda1", links / "8:1");
    fs::create_directory_symlink("../../devices/virtual/block/loop0", links / "7:0");
    return sys;
}

TEST(Sysfs, Removable)
{
    TempDir dir;
    fs::path sys = MakeSysfs(dir.path());
    EXPECT_TRUE(SysfsRemovable(sys, 8, 16));  // the stick
    EXPECT_TRUE(SysfsRemovable(sys, 8, 17));  // its partition, through the disk
    EXPECT_FALSE(SysfsRemovable(sys, 8, 0));  // a fixed disk
    EXPECT_FALSE(SysfsRemovable(sys, 8, 1));  // and its partition
    EXPECT_FALSE(SysfsRemovable(sys, 7, 0));  // nothing said
    EXPECT_FALSE(SysfsRemovable(sys, 8, 99)); // unknown device
    EXPECT_FALSE(SysfsRemovable(sys, 0, 40)); // anonymous (tmpfs, FUSE)
}

// The mount table covers every case: pseudo mounts, network mounts, a stick mounted below a
// network mount (44 under 40), a stick plus a bind of a subfolder (8:17 twice), an overmount at
// /mnt/over (56 on 55), one device at two points (0:55) and /media itself as a tmpfs.
class MountTableSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        sys_ = MakeSysfs(dir_.path());
        WriteFile(dir_ / "mountinfo",
                  "21 1 0:20 / /proc rw - proc proc rw\n"
                  "22 1 0:21 / /sys rw - sysfs sysfs rw\n"
                  "27 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                  "40 27 0:60 / /srv/nfs rw - nfs4 server:/export rw\n"
                  "44 40 8:16 / /srv/nfs/usb rw - vfat /dev/sdb rw\n"
                  "41 27 0:61 / /mnt/share rw - cifs //server/share rw\n"
                  "42 27 0:62 / /mnt/odd rw - fuse.mystery host:/path rw\n"
                  "43 27 0:63 / /media/net rw - fuse.sshfs me@host:/x rw\n"
                  "50 27 8:17 / /mnt/usb rw - vfat /dev/sdb1 rw\n"
                  "51 27 8:17 /sub /a/bind rw - vfat /dev/sdb1 rw\n"
                  "52 27 0:50 / /media/user/MY\\040STICK rw - fuse.fusefat /tmp/img rw\n"
                  "53 27 8:33 / /run/media/u/CARD rw - exfat /dev/sdc1 rw\n"
                  "54 27 0:52 / /data rw - tmpfs tmpfs rw\n"
                  "55 27 0:53 / /mnt/over rw - tmpfs under rw\n"
                  "56 55 0:54 / /mnt/over rw - vfat over rw\n"
                  "57 27 0:55 / /z/second rw - ext4 /dev/sdd1 rw\n"
                  "58 27 0:55 / /b/first rw - ext4 /dev/sdd1 rw\n"
                  "59 27 0:56 / /media rw - tmpfs media rw\n"
                  "not a mount line\n");
        MountTableVolumeSource::Options o;
        o.mountInfo = dir_ / "mountinfo";
        o.sysRoot = sys_;
        // Each mount point asked for is recorded in statted_, so tests can count space reads.
        // "/data" fails, and the others get free = 1000 + length and total = 2000 + length, e.g.
        // "/mnt/usb" (8 characters) gives 1008 and 2008.
        o.space = [this](const std::string& mp) -> std::optional<SpaceInfo> {
            statted_.push_back(mp);
            if (mp == "/data")
                return std::nullopt; // cannot be read
            return SpaceInfo{1000 + mp.size(), 2000 + mp.size()};
        };
        source_ = std::make_unique<MountTableVolumeSource>(o);
    }

    TempDir dir_;
    fs::path sys_;
    std::vector<std::string> statted_;
    std::unique_ptr<MountTableVolumeSource> source_;
};

TEST_F(MountTableSource, ListsVolumesInMountPointOrder)
{
    // Pseudo and network mounts are left out, and so is /srv/nfs/usb below a network mount. The
    // bind /a/bind does not appear, and of the two mounts of 0:55 only /b/first does. The rest
    // come sorted by mount point.
    std::vector<Volume> v = source_->list();
    std::vector<std::string> points;
    for (const Volume& x : v)
        points.push_back(x.mountPoint);
    EXPECT_EQ(points,
              (std::vector<std::string>{"/", "/b/first", "/data", "/media", "/media/user/MY STICK",
                                        "/mnt/over", "/mnt/usb", "/run/media/u/CARD"}));
    std::set<std::string> removable;
    for (const Volume& x : v) {
        if (x.removable)
            removable.insert(x.mountPoint);
    }
    // sysfs for /mnt/usb; the media folders for the others ("/media" itself is not).
    EXPECT_EQ(removable,
              (std::set<std::string>{"/media/user/MY STICK", "/mnt/usb", "/run/media/u/CARD"}));

    // In that sorted order index 6 is /mnt/usb, so its space is 1008 free and 2008 total from the
    // fake reader.
    const Volume& usb = v[6];
    EXPECT_EQ(usb.deviceId, static_cast<std::uint64_t>(makedev(8, 17)));
    EXPECT_EQ(usb.fsType, "vfat");
    EXPECT_EQ(usb.source, "/dev/sdb1");
    EXPECT_TRUE(usb.ready);
    EXPECT_EQ(usb.freeBytes, 1000u + 8u);
    EXPECT_EQ(usb.totalBytes, 2000u + 8u);

    // Index 2 is /data, whose space read fails: it is still listed, but not ready and with zero
    // sizes.
    const Volume& data = v[2];
    EXPECT_FALSE(data.ready);
    EXPECT_EQ(data.freeBytes, 0u);
    EXPECT_EQ(data.totalBytes, 0u);

    // Index 5 is /mnt/over, where two mounts share the point; the one on top (id 56, vfat) is the
    // one reported.
    EXPECT_EQ(v[5].fsType, "vfat"); // the mount on top at /mnt/over
}

TEST_F(MountTableSource, NeverExaminesNetworkOrPseudoMounts)
{
    // The finds on network and pseudo mount points must read no space at all, so the only reads
    // are list()'s eight, one per volume listed.
    source_->list();
    source_->find("/srv/nfs");
    source_->find("/mnt/share");
    source_->find("/proc");
    source_->find("/media/net");
    std::set<std::string> statted(statted_.begin(), statted_.end());
    for (const char* mp :
         {"/proc", "/sys", "/srv/nfs", "/srv/nfs/usb", "/mnt/share", "/mnt/odd", "/media/net"})
        EXPECT_EQ(statted.count(mp), 0u) << mp;
    // Each volume's space was read once by list(), and only theirs.
    EXPECT_EQ(statted_.size(), 8u);
}

TEST_F(MountTableSource, FindsOneVolumeByItsMountPoint)
{
    // The trailing slash is ignored, and find() reads the space of the one volume it returns and
    // no other.
    std::optional<Volume> usb = source_->find("/mnt/usb/");
    ASSERT_TRUE(usb);
    EXPECT_EQ(usb->mountPoint, "/mnt/usb");
    EXPECT_TRUE(usb->removable);
    EXPECT_EQ(statted_, std::vector<std::string>{"/mnt/usb"});

    // A bind mount of the stick is found too, and is removable as its device is.
    std::optional<Volume> bind = source_->find("/a/bind");
    ASSERT_TRUE(bind);
    EXPECT_EQ(bind->deviceId, usb->deviceId);
    EXPECT_TRUE(bind->removable);

    EXPECT_EQ(source_->find("/mnt/over")->fsType, "vfat");
    EXPECT_EQ(source_->find("/nothing"), std::nullopt);
    // "/mnt" is only a folder on the root volume; find() matches mount points and does not climb
    // to the volume holding a path.
    EXPECT_EQ(source_->find("/mnt"), std::nullopt);
    EXPECT_EQ(source_->find("/srv/nfs"), std::nullopt);
    EXPECT_EQ(source_->find("/srv/nfs/usb"), std::nullopt); // under a network mount
    EXPECT_EQ(source_->find("/proc"), std::nullopt);
}

TEST(MountTableSourceFile, UnreadableMountTableMeansNoVolumes)
{
    TempDir dir;
    MountTableVolumeSource::Options o;
    // Neither sysRoot nor space is set; a mount table that cannot be read gives an empty list
    // rather than an error.
    o.mountInfo = dir / "missing";
    MountTableVolumeSource source(o);
    EXPECT_TRUE(source.list().empty());
    EXPECT_EQ(source.find("/"), std::nullopt);
}

TEST(MountTableSourceFile, RealMountTableHasTheRoot)
{
    std::shared_ptr<VolumeSource> source = MakeMountTableVolumeSource();
    std::optional<Volume> root = source->find("/");
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->ready);
    EXPECT_GT(root->totalBytes, 0u);
    // Not list(): it reads the space of every mount of the machine, and waits for ever on
    // a FUSE stick whose daemon another test has stopped.
    EXPECT_FALSE(source->mounts().empty());
}

// The fake creates each mount point as a folder under the temporary directory. list() sorts by
// mount point, not by mount order (b, a, c comes out as a, b, c). Options left out default to
// removable and ready, as b shows.
TEST(FakeVolumes, MountUnmountAndOrder)
{
    TempDir dir;
    test::FakeVolumeSource fake(dir.path());
    std::string b = fake.mount("b");
    std::string a = fake.mount("a", {.removable = false});
    std::string c = fake.mount("c", {.ready = false});
    EXPECT_EQ(a, (dir / "a").string());
    EXPECT_TRUE(fs::is_directory(a));

    std::vector<Volume> v = fake.list();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].mountPoint, a);
    EXPECT_EQ(v[1].mountPoint, b);
    EXPECT_EQ(v[2].mountPoint, c);
    EXPECT_FALSE(v[0].removable);
    EXPECT_TRUE(v[1].removable);
    EXPECT_TRUE(v[1].ready);
    EXPECT_FALSE(v[2].ready);
    EXPECT_EQ(v[2].totalBytes, 0u);

    // setSpace() answers true only for a point that is mounted now, and find() accepts the point
    // with a trailing slash.
    EXPECT_TRUE(fake.setSpace(b, 10, 20));
    EXPECT_EQ(fake.find(b + "/")->freeBytes, 10u);
    EXPECT_EQ(fake.find(b)->totalBytes, 20u);

    // Unmounting twice fails the second time, and setSpace() fails after unmount; remounting the
    // same name is expected to give a new device id.
    std::uint64_t first = fake.find(b)->deviceId;
    EXPECT_TRUE(fake.unmount(b));
    EXPECT_FALSE(fake.unmount(b));
    EXPECT_EQ(fake.find(b), std::nullopt);
    EXPECT_TRUE(fs::is_directory(b)); // the folder stays behind
    EXPECT_FALSE(fake.setSpace(b, 1, 2));

    fake.mount("b");
    ASSERT_TRUE(fake.find(b));
    EXPECT_NE(fake.find(b)->deviceId, first); // another stick
    // queries() counts the calls made to the fake, so other tests can check whether it was asked
    // at all.
    EXPECT_GT(fake.queries(), 0);
}

} // namespace
} // namespace korvi::platform
