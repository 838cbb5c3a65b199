// The store's file: read once, written once per batch, never half written,
// and a file that cannot be used reported once while the run goes on.
#include "base/einouterror.h"
#include "platform/registry/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// No leading folder or file is made for this key by the fixture, so a test either writes a file
// holding it or opens it with true as the second argument to create it.
const QString kOptions = QStringLiteral("\\Software\\Tarnquill\\Velmora\\Options");

// A file that cannot be opened and an empty file both give an empty array, so a caller comparing
// with QByteArray() accepts either.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The folder is made first because opening a file for writing does not create its folders. The
// ASSERT leaves only this function: after a failed open the calling test is marked failed but
// still runs on.
void writeBytes(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

class RegStoreTest : public testing::Test {
protected:
    // The order of these three members matters: path is built from dir, and store from path. They
    // are destroyed in reverse, so the store is gone before the temporary folder is removed.
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/Tarnquill/Velmora.reg");
    RegistryStore store{path};
};

// A big file made by a careless script is parsed once for the whole run, not
// once for every access.
TEST_F(RegStoreTest, TheFileIsParsedOnceAndAgainOnlyWhenItChanges)
{
    QByteArray big = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Tarnquill\\Velmora\\Options]\n";
    for (int i = 0; i < 20000; ++i) {
        // arg() replaces both places of %1, so Value600 holds "some text of a careless script 600"
        // and each value can be checked against its own number.
        big += QStringLiteral("\"Value%1\"=\"some text of a careless script %1\"\n").arg(i).toUtf8();
    }
    writeBytes(path, big);
    // Each round uses a new Registry on the same store, so the parsed content has to live in the
    // store. The highest value asked for is 29 * 600 = 17400, inside the 20000 written.
    for (int i = 0; i < 30; ++i) {
        Registry reg(store);
        ASSERT_TRUE(reg.openKey(kOptions, false));
        EXPECT_EQ(reg.readString(QStringLiteral("Value%1").arg(i * 600)),
                  QStringLiteral("some text of a careless script %1").arg(i * 600));
        // Count0 to Count2 are rewritten in turn, but each time with a new number, so all 30
        // rounds change the content and each costs one file write outside a batch.
        reg.writeInteger(QStringLiteral("Count%1").arg(i % 3), i);
    }
    EXPECT_EQ(store.fileReads(), 1);
    EXPECT_EQ(store.fileWrites(), 30);

    // Another writer's change is seen.
    {
        RegistryStore other(path);
        Registry reg(other);
        reg.openKey(kOptions, false);
        reg.writeString("FromElsewhere", "yes");
    }
    Registry reg(store);
    ASSERT_TRUE(reg.openKey(kOptions, false));
    EXPECT_EQ(reg.readString("FromElsewhere"), "yes");
    // The last round with i % 3 == 2 is i = 29. Its value must survive both the other store's
    // write and the second read.
    EXPECT_EQ(reg.readInteger("Count2"), 29);
    EXPECT_EQ(store.fileReads(), 2);
}

TEST_F(RegStoreTest, ABatchReachesTheFileInOneWriteAndReadsItsOwnChanges)
{
    // The key is created before the count is taken, so this write is not counted and the batch can
    // open the key without creating it.
    Registry(store).openKey(kOptions, true);
    const int before = store.fileWrites();
    {
        RegistryBatch batch(store);
        for (int i = 0; i < 42; ++i) {
            Registry reg(store);
            reg.openKey(kOptions, false);
            reg.writeInteger(QStringLiteral("V%1").arg(i), i);
        }
        Registry reg(store);
        // Creating a key is a change too, and must share the single write with the 42 values.
        ASSERT_TRUE(reg.openKey(kOptions + "\\Sub", true));
        reg.openKey(kOptions, false);
        EXPECT_EQ(reg.readInteger("V41"), 41) << "the batch sees its own writes";
        EXPECT_EQ(store.fileWrites(), before) << "nothing is written before the commit";
        batch.commit();
    }
    EXPECT_EQ(store.fileWrites(), before + 1);
    RegistryStore reread(path);
    Registry reg(reread);
    ASSERT_TRUE(reg.openKey(kOptions, false));
    // Sub is a key and not a value, so it does not add to the 42.
    EXPECT_EQ(reg.valueNames().size(), 42);
    EXPECT_TRUE(reg.keyExists(kOptions + "\\Sub"));

    // A batch that ends without its commit leaves the file alone.
    {
        // Dropping the batch must also undo its change in the store's memory: V0 was committed as
        // 0, and the same store has to read 0 again, not 100.
        RegistryBatch batch(store);
        Registry r(store);
        r.openKey(kOptions, false);
        r.writeInteger("V0", 100);
    }
    EXPECT_EQ(store.fileWrites(), before + 1);
    Registry again(store);
    again.openKey(kOptions, false);
    EXPECT_EQ(again.readInteger("V0"), 0);
}

TEST_F(RegStoreTest, AWriterThatCameBetweenKeepsItsChangesUnderABatch)
{
    Registry(store).openKey(kOptions, true);
    RegistryBatch batch(store);
    Registry mine(store);
    mine.openKey(kOptions, false);
    mine.writeInteger("Mine", 1);
    {
        RegistryStore other(path);
        Registry theirs(other);
        theirs.openKey(kOptions, false);
        // This reaches the file at once, while the batch is still open with Mine pending. The
        // commit therefore has to apply its changes to the file as it is now; writing back the
        // content known when the batch began would lose Theirs.
        theirs.writeInteger("Theirs", 2);
    }
    batch.commit();
    RegistryStore reread(path);
    Registry reg(reread);
    reg.openKey(kOptions, false);
    EXPECT_EQ(reg.readInteger("Mine"), 1);
    EXPECT_EQ(reg.readInteger("Theirs"), 2);
}

// A child saves whole sets of values again and again and is killed at some
// moment: the file always holds one whole set, never a mixture.
TEST_F(RegStoreTest, AKillDuringASaveLeavesTheOldOrTheNewWholeSet)
{
    constexpr int kValues = 42;
    // The kill moments come from a seed that is printed, and can be given
    // back through VELMORA_KILL_SEED to repeat a failure.
    const QByteArray given = qgetenv("VELMORA_KILL_SEED");
    bool givenValid = false;
    // The conversion fails for an unset, empty or non-numeric variable, and then a random seed is
    // taken.
    const quint32 given32 = given.toUInt(&givenValid);
    const quint32 seed = givenValid ? given32 : QRandomGenerator::global()->generate();
    std::printf("kill moments from VELMORA_KILL_SEED=%u\n", seed);
    std::fflush(stdout);   // not again from the children
    RecordProperty("kill_seed", std::to_string(seed));
    // Only the parent draws from this generator, once per round, so the seed alone fixes the eight
    // delays. Each lies from 20000 up to 79999 microseconds.
    QRandomGenerator moments(seed);
    // The key exists before the first fork, so the child can open it without creating it, and a
    // child killed early leaves an empty key rather than none.
    Registry(store).openKey(kOptions, true);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("VELMORA_KILL_SEED=" + std::to_string(seed));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RegistryStore own(path);
            // The loop has no exit, so the child never returns into the test framework; only the
            // kill ends it. All values of one batch carry the same generation, which makes a
            // mixture visible.
            for (int generation = 1;; ++generation) {
                RegistryBatch batch(own);
                for (int i = 0; i < kValues; ++i) {
                    Registry reg(own);
                    reg.openKey(kOptions, false);
                    reg.writeInteger(QStringLiteral("Value%1").arg(i), generation);
                }
                batch.commit();
            }
        }
        ::usleep(useconds_t(20000 + moments.bounded(60000)));
        ::kill(child, SIGKILL);
        int status = 0;
        // Once the child is reaped it can no longer touch the file, so what is read next is final.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        RegistryStore after(path);
        Registry reg(after);
        ASSERT_TRUE(reg.openKey(kOptions, false));
        const QStringList names = reg.valueNames();
        if (names.isEmpty()) {
            continue;   // killed before the first save
        }
        ASSERT_EQ(names.size(), kValues) << "round " << round;
        // Any generation will do, also one left by an earlier round, since the file is not reset
        // between rounds and each child counts from 1 again. Only a difference within the set is
        // an error.
        const int generation = reg.readInteger("Value0");
        for (int i = 1; i < kValues; ++i) {
            ASSERT_EQ(reg.readInteger(QStringLiteral("Value%1").arg(i)), generation) << "round " << round << " value " << i;
        }
    }
}

// What stands in the way of the file, made in the test's folder.
struct Obstacle {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    std::function<void(const QString& folder, const QString& path)> make;
    RegistryFault::Kind kind;
    // The errno whose text the fault must carry, or 0 where no system call fails and any non-empty
    // reason will do.
    int error;
};

// GoogleTest finds this by argument lookup and uses it to print the parameter; otherwise it would
// dump the object's bytes.
void PrintTo(const Obstacle& o, std::ostream* os)
{
    *os << o.name;
}

class RegStoreFault : public RegStoreTest, public testing::WithParamInterface<Obstacle> {};

TEST_P(RegStoreFault, IsReportedOnceAndTheRunGoesOnInMemory)
{
    // The store already exists here but has not yet touched the file, so it meets the obstacle at
    // its first access.
    GetParam().make(dir.path(), path);
    std::vector<RegistryFault> faults;
    store.setFaultHandler([&faults](const RegistryFault& f) { faults.push_back(f); });

    Registry reg(store);
    ASSERT_TRUE(reg.openKey(kOptions, true));
    reg.writeInteger("SlideDelay", 7);
    reg.writeString("LastFolder", "/somewhere/");
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].kind, GetParam().kind);
    EXPECT_EQ(faults[0].path, path);
    if (GetParam().error != 0) {
        EXPECT_EQ(faults[0].reason, QString::fromLocal8Bit(std::strerror(GetParam().error)));
    } else {
        EXPECT_FALSE(faults[0].reason.isEmpty());
    }
    EXPECT_TRUE(store.inMemory());

    Registry again(store);
    ASSERT_TRUE(again.openKey(kOptions, false));
    EXPECT_EQ(again.readInteger("SlideDelay"), 7);
    EXPECT_EQ(again.readString("LastFolder"), "/somewhere/");

    // No further attempt on the file, even once it could succeed.
    QFile::remove(path);
    // Each removal fits one kind of obstacle and does nothing for the others: a file at the path,
    // a folder at the path, and a file in place of the parent folder.
    QDir(path).removeRecursively();
    QFile::remove(dir.path() + "/Tarnquill");
    RegistryBatch batch(store);
    again.writeInteger("SlideDelay", 8);
    batch.commit();
    EXPECT_EQ(faults.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(path));
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, RegStoreFault,
    testing::Values(
        Obstacle{"FolderWhereTheFileShouldBe", [](const QString&, const QString& path) { QDir().mkpath(path); },
                 RegistryFault::Kind::Unreadable, EISDIR},
        Obstacle{"FileWhereTheFolderShouldBe",
                 [](const QString& folder, const QString&) { writeBytes(folder + "/Tarnquill", "not a folder"); },
                 RegistryFault::Kind::Unreadable, ENOTDIR},
        Obstacle{"RandomBytes",
                 [](const QString&, const QString& path) {
                     QByteArray noise(4096, '\0');
                     // The fixed seed gives the same bytes in every run.
                     QRandomGenerator generator(7);
                     for (char& c : noise) {
                         c = char(generator.bounded(256));
                     }
                     writeBytes(path, noise);
                 },
                 RegistryFault::Kind::Damaged, 0}),
    [](const testing::TestParamInfo<Obstacle>& o) { return std::string(o.param.name); });

TEST_F(RegStoreTest, ADamagedFileIsLeftForRepairAndNamesItsLine)
{
    const QByteArray damaged = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\X]\n\"a\"=dword:zz\n";
    writeBytes(path, damaged);
    std::vector<RegistryFault> faults;
    store.setFaultHandler([&faults](const RegistryFault& f) { faults.push_back(f); });
    Registry reg(store);
    // This first access reports the fault; the creating open and the write after it must add no
    // second one.
    EXPECT_FALSE(reg.openKey(kOptions, false));
    reg.openKey(kOptions, true);
    reg.writeInteger("SlideDelay", 3);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].kind, RegistryFault::Kind::Damaged);
    EXPECT_EQ(faults[0].line, 4);
    EXPECT_EQ(bytesOf(path), damaged);
}

// A store that cannot write (here: files may not grow, as on a full disk)
// keeps its values in memory, reports once and tries no more writes.
TEST_F(RegStoreTest, AFullDiskOnTheFirstRunIsReportedOnce)
{
    // The file size limit holds for a whole process and an ordinary one cannot raise it again, so
    // it is set in a child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process. Ignored, the write fails with EFBIG instead,
        // which the store can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &none);
        int faults = 0;
        int error = 0;
        store.setFaultHandler([&](const RegistryFault& f) {
            ++faults;
            error = f.kind == RegistryFault::Kind::Unwritable && f.reason == QString::fromLocal8Bit(std::strerror(EFBIG));
        });
        for (int i = 0; i < 5; ++i) {
            Registry reg(store);
            reg.openKey(kOptions, true);
            reg.writeInteger("SlideDelay", i);
        }
        Registry reg(store);
        reg.openKey(kOptions, false);
        // The verdict leaves as the exit status, since an EXPECT failing in the child would not
        // reach the parent's results. _exit also skips destructors, so the child does not remove
        // the folder the parent still uses.
        const bool kept = reg.readInteger("SlideDelay") == 4;
        ::_exit(faults == 1 && error == 1 && kept ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(bytesOf(path), QByteArray()) << "nothing half written";
    const QStringList beside = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files);
    EXPECT_FALSE(beside.contains("Velmora.reg.new"));
}

TEST_F(RegStoreTest, WithoutAFaultHandlerTheFaultIsRaised)
{
    QDir().mkpath(path);
    Registry reg(store);
    EXPECT_THROW(reg.openKey(kOptions, false), EInOutError);
    // Raising the error takes the place of going on in memory.
    EXPECT_FALSE(store.inMemory());
}

} // namespace

// Every write is synced to the disk, which costs more than the rest of a
// change: a change that leaves the content as it is writes nothing.
TEST_F(RegStoreTest, ChangesThatChangeNothingAreNotWritten)
{
    {
        Registry reg(store);
        ASSERT_TRUE(reg.openKey(kOptions, true));
        reg.writeString("LastFolder", "/photos");
        reg.writeInteger("Stretch", 1);
    }
    const int before = store.fileWrites();
    {
        Registry reg(store);
        ASSERT_TRUE(reg.openKey(kOptions, true));
        reg.writeString("LastFolder", "/photos");
        // The same value is written once outside and once inside a batch, and an existing key is
        // opened for creation in both, so neither way may cost a write.
        RegistryBatch batch(store);
        reg.writeInteger("Stretch", 1);
        ASSERT_TRUE(reg.openKey(kOptions, true));
        batch.commit();
    }
    EXPECT_EQ(store.fileWrites(), before);
    {
        Registry reg(store);
        ASSERT_TRUE(reg.openKey(kOptions, false));
        RegistryBatch batch(store);
        reg.writeInteger("Stretch", 0);
        batch.commit();
    }
    EXPECT_EQ(store.fileWrites(), before + 1) << "a real change is written";
    RegistryStore reread(path);
    Registry reg(reread);
    ASSERT_TRUE(reg.openKey(kOptions, false));
    EXPECT_EQ(reg.readInteger("Stretch"), 0);
}
