// The file stamp: every change that makes a file another version gives
// another stamp, whether the change is made by hand to a stat record or to a
// real file within one tick of the clock.
#include "base/filestamp.h"

#include "cryptotest.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>

using cryptotest::Bytes;
using cryptotest::TempFolder;
using cryptotest::writeFile;

namespace {

// One named edit of a stat record. The edit works on its argument in place, so the caller has to
// pass a copy.
struct StatChange {
    const char* name;
    std::function<void(struct stat&)> apply;
};

// Sets the modification time of path to the given one exactly.
void setModified(const std::string& path, const timespec& time)
{
    // The first entry is the access time, which UTIME_OMIT leaves as it is. The kernel still moves
    // the change time to now, which no call can set back.
    const timespec times[2] = {{0, UTIME_OMIT}, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

} // namespace

TEST(FileStamp, EachFieldAloneMakesAnotherVersion)
{
    // The braces zero the fields that are not set below, so both stamps are built from defined
    // values.
    struct stat base {};
    base.st_dev = 8;
    base.st_ino = 1234;
    base.st_size = 4096;
    base.st_mtim = {1700000000, 500};
    base.st_ctim = {1700000000, 900};
    base.st_mode = S_IFREG | 0644;
    const StatChange changes[] = {
        {"device", [](struct stat& s) { s.st_dev += 1; }},
        {"inode", [](struct stat& s) { s.st_ino += 1; }},
        {"size", [](struct stat& s) { s.st_size += 1; }},
        {"modification time by 1 ns", [](struct stat& s) { s.st_mtim.tv_nsec += 1; }},
        {"modification time by 1 s", [](struct stat& s) { s.st_mtim.tv_sec += 1; }},
        {"change time by 1 ns", [](struct stat& s) { s.st_ctim.tv_nsec += 1; }},
        {"a folder of the same name", [](struct stat& s) { s.st_mode = S_IFDIR | 0755; }},
    };
    const FileStamp before = FileStamp::fromStat(base);
    EXPECT_EQ(before, FileStamp::fromStat(base));
    for (const StatChange& change : changes) {
        // Each edit starts from a fresh copy of base. If the edits piled up, an earlier difference
        // would hide a field that the stamp leaves out.
        struct stat after = base;
        change.apply(after);
        EXPECT_NE(FileStamp::fromStat(after), before) << change.name;
    }
}

TEST(FileStamp, RealChangesAreSeen)
{
    TempFolder folder;
    const std::string path = folder / "picture";
    struct Case {
        const char* name;
        std::function<void(const timespec& modified)> change;
    };
    const Case cases[] = {
        {"longer, modification time kept",
         [&](const timespec& modified) {
             // One byte more than the 100 written before the change. Writing moves the
             // modification time, so it is put back afterwards.
             writeFile(path, Bytes(101, 'a'));
             setModified(path, modified);
         }},
        {"same length, modification time one nanosecond later",
         [&](const timespec& modified) { setModified(path, {modified.tv_sec, modified.tv_nsec + 1}); }},
        {"replaced through a rename by a copy with the same time",
         [&](const timespec& modified) {
             // The copy is made while the first file still exists, so the two have different
             // inodes. Length, content and modification time are the same.
             const std::string other = folder / "other";
             writeFile(other, Bytes(100, 'a'));
             setModified(other, modified);
             ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, Bytes(100, 'a'));
        // The nanoseconds stay well below 1000000000, so the case that adds one gives 400000001,
        // still a valid time.
        setModified(path, {1700000000, 400000000});
        const std::optional<FileStamp> before = FileStamp::of(path);
        ASSERT_TRUE(before);
        EXPECT_TRUE(before->regular);
        // An untouched file has to give an equal stamp, or the inequality below would prove
        // nothing.
        EXPECT_EQ(FileStamp::of(path), before);
        c.change({1700000000, 400000000});
        const std::optional<FileStamp> after = FileStamp::of(path);
        ASSERT_TRUE(after);
        EXPECT_NE(*after, *before);
    }
    // A missing path gives no stamp at all, while a folder gives one that is marked as not
    // regular.
    EXPECT_FALSE(FileStamp::of(folder / "absent"));
    EXPECT_FALSE(FileStamp::of(folder.path().string())->regular);
}
