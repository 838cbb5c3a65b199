#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The two files of a file run. The input is opened for reading only. The
// output is written under a temporary name in its own folder and renamed to
// its final name only when complete, so that a failed run (full disk,
// unreadable input) never leaves a truncated file that looks whole, and an
// existing file of that name stays as it was until the new one replaces it
// (and the new one takes over its permissions).
// Every failure raises EInOutError with the system's error number.

class CipherInputFile {
public:
    explicit CipherInputFile(const std::string& path);
    ~CipherInputFile();
    CipherInputFile(const CipherInputFile&) = delete;
    CipherInputFile& operator=(const CipherInputFile&) = delete;

    // Size when opened; 0 for what is not a regular file.
    std::uint64_t size() const { return m_size; }

    // Reads until the buffer is full or the file ends; returns the count.
    std::size_t readFully(std::uint8_t* buffer, std::size_t capacity);

private:
    std::string m_path;
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

class StagedOutputFile {
public:
    // Creates the unfinished file, unnamed where the file system allows it
    // and otherwise under a hidden temporary name, with newFileMode less the
    // process's umask (a file it replaces passes on its own mode instead).
    // With replaceExisting false an existing file of the final name is
    // refused (EEXIST), now and at commit().
    StagedOutputFile(const std::string& path, bool replaceExisting, mode_t newFileMode = 0666);
    // Removes the unfinished file unless commit() succeeded.
    ~StagedOutputFile();
    StagedOutputFile(const StagedOutputFile&) = delete;
    StagedOutputFile& operator=(const StagedOutputFile&) = delete;

    // Writes everything or fails: a write that stores less is retried for
    // the rest, and one that stores nothing is a full disk. What is written
    // goes on to the device while the run continues.
    void writeAll(const std::uint8_t* data, std::size_t size);

    // Leaves the first size bytes for fillStart(), which writes them once
    // they are known (an age header, whose key is derived while the payload
    // is written). Only before anything is written.
    void reserveStart(std::size_t size);
    void fillStart(const std::uint8_t* data, std::size_t size);

    // Flushes the file to disk, closes it, gives it its final name and
    // flushes its folder.
    void commit();

private:
    void keepModeOfReplacedFile();
    std::string createNamed(mode_t mode, int& fd) const;
    bool linkUnnamed(const std::string& name) const;
    void nameUnnamed();
    void closeFile();
    void moveIntoPlace();

    std::string m_path;
    std::string m_stem;     // folder and hidden name of temporary names
    std::string m_tempPath; // empty while the file has no name (O_TMPFILE)
    bool m_replaceExisting;
    int m_fd = -1;
    bool m_committed = false;
    std::uint64_t m_written = 0;
    std::uint64_t m_writebackFrom = 0; // the first byte not yet sent on
    std::size_t m_reserved = 0;        // bytes at the start left for fillStart()
};
