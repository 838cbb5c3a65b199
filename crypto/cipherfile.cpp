#include "crypto/cipherfile.h"

#include "base/einouterror.h"
#include "base/fileio.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps the temporary name within the file system's limit on name length.
constexpr std::size_t kMaxBaseInTempName = 200;

// Written data is sent on to the device in parts of this size while the run
// goes on, so that the sync at its end does not wait for the whole file.
constexpr std::uint64_t kWritebackPart = 8u << 20;

std::string randomSuffix()
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string suffix(8, 'x');
    for (char& c : suffix) {
        c = kLetters[pick(generator)];
    }
    return suffix;
}

bool pathExists(const std::string& path)
{
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

CipherInputFile::CipherInputFile(const std::string& path)
    : m_path(path)
{
    do {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) {
        throw EInOutError(errno, path);
    }
    struct stat info{};
    if (::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode)) {
        m_size = static_cast<std::uint64_t>(info.st_size);
        ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
}

CipherInputFile::~CipherInputFile()
{
    ::close(m_fd);
}

std::size_t CipherInputFile::readFully(std::uint8_t* buffer, std::size_t capacity)
{
    return fileio::readFully(m_fd, buffer, capacity, m_path);
}

StagedOutputFile::StagedOutputFile(const std::string& path, bool replaceExisting, mode_t newFileMode)
    : m_path(path)
    , m_replaceExisting(replaceExisting)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) {
        throw EInOutError(EISDIR, path);
    }
    if (!replaceExisting && pathExists(path)) {
        throw EInOutError(EEXIST, path);
    }
    m_stem = folder + "." + base.substr(0, kMaxBaseInTempName) + ".";
    // A file without a name until it is whole: a run that is killed leaves
    // nothing behind. It is named through /proc, so both must be there.
    if (::access("/proc/self/fd", X_OK) == 0) {
        const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, newFileMode);
        if (fd >= 0) {
            m_fd = fd;
            keepModeOfReplacedFile();
            return;
        }
    }
    // Elsewhere a dot name keeps the unfinished file out of the program's
    // file lists.
    m_tempPath = createNamed(newFileMode, m_fd);
    keepModeOfReplacedFile();
}

std::string StagedOutputFile::createNamed(mode_t mode, int& fd) const
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = m_stem + randomSuffix();
        fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            return candidate;
        }
        if (errno != EEXIST && errno != EINTR) {
            throw EInOutError(errno, m_path);
        }
    }
    throw EInOutError(EEXIST, m_path);
}

// Gives the unnamed file the name `name`; fails with EEXIST when it is taken.
bool StagedOutputFile::linkUnnamed(const std::string& name) const
{
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

StagedOutputFile::~StagedOutputFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    if (!m_committed && !m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
    }
}

void StagedOutputFile::keepModeOfReplacedFile()
{
    // A deciphered file that replaces one only its owner could read must not
    // become readable by others.
    struct stat info{};
    if (m_replaceExisting && ::stat(m_path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        ::fchmod(m_fd, info.st_mode & 07777);
    }
}

void StagedOutputFile::writeAll(const std::uint8_t* data, std::size_t size)
{
    fileio::writeAll(m_fd, data, size, m_path);
    m_written += size;
    if (m_written - m_writebackFrom >= kWritebackPart) {
        fileio::startWriteback(m_fd, m_writebackFrom, m_written - m_writebackFrom);
        m_writebackFrom = m_written;
    }
}

void StagedOutputFile::reserveStart(std::size_t size)
{
    if (m_written != 0 || m_reserved != 0) {
        throw std::logic_error("the start of a file is reserved before it is written");
    }
    if (::lseek(m_fd, static_cast<off_t>(size), SEEK_SET) < 0) {
        throw EInOutError(errno, m_path);
    }
    m_reserved = size;
    m_written = size;
    m_writebackFrom = size;
}

void StagedOutputFile::fillStart(const std::uint8_t* data, std::size_t size)
{
    if (size != m_reserved) {
        throw std::logic_error("the start of a file is filled with what was reserved");
    }
    if (::lseek(m_fd, 0, SEEK_SET) < 0) {
        throw EInOutError(errno, m_path);
    }
    fileio::writeAll(m_fd, data, size, m_path);
    if (::lseek(m_fd, 0, SEEK_END) < 0) {
        throw EInOutError(errno, m_path);
    }
    m_reserved = 0;
}

void StagedOutputFile::commit()
{
    if (m_reserved != 0) {
        throw std::logic_error("a reserved start was never filled");
    }
    // The content reaches the disk before the name does, and the name before
    // the run is called done: a batch may remove its input once it is.
    fileio::syncFile(m_fd, m_path);
    if (m_tempPath.empty()) {
        nameUnnamed();
    } else {
        closeFile();
        moveIntoPlace();
    }
    m_committed = true;
    fileio::syncFolderOf(m_path);
}

void StagedOutputFile::nameUnnamed()
{
    if (!m_replaceExisting) {
        // A link never replaces a name: the no-replace rule holds by itself.
        if (!linkUnnamed(m_path)) {
            throw EInOutError(errno, m_path);
        }
        try {
            closeFile();
        } catch (...) {
            ::unlink(m_path.c_str());
            throw;
        }
        return;
    }
    // Replacing: a hidden name first, then the rename over the old file, so
    // that the old one stays whole until the new one is.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = m_stem + randomSuffix();
        if (linkUnnamed(candidate)) {
            m_tempPath = std::move(candidate);
            break;
        }
        if (errno != EEXIST && errno != EINTR) {
            throw EInOutError(errno, m_path);
        }
    }
    if (m_tempPath.empty()) {
        throw EInOutError(EEXIST, m_path);
    }
    closeFile();
    moveIntoPlace();
}

void StagedOutputFile::closeFile()
{
    const int fd = m_fd;
    m_fd = -1;
    // Some file systems report a failed write only when the file is closed.
    if (::close(fd) != 0 && errno != EINTR) {
        throw EInOutError(errno, m_path);
    }
}

void StagedOutputFile::moveIntoPlace()
{
    if (m_replaceExisting) {
        if (::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
            throw EInOutError(errno, m_path);
        }
        return;
    }
    if (::renameat2(AT_FDCWD, m_tempPath.c_str(), AT_FDCWD, m_path.c_str(), RENAME_NOREPLACE) == 0) {
        return;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        throw EInOutError(errno, m_path);
    }
    // File systems without the no-replace rename: a hard link fails on an
    // existing name just as well.
    if (::link(m_tempPath.c_str(), m_path.c_str()) == 0) {
        ::unlink(m_tempPath.c_str());
        return;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
        throw EInOutError(errno, m_path);
    }
    // Nor hard links (FAT): check, then rename.
    if (pathExists(m_path)) {
        throw EInOutError(EEXIST, m_path);
    }
    if (::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        throw EInOutError(errno, m_path);
    }
}
