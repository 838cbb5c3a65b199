#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

// The input/output error of the platform layer: a failed file or folder
// operation, carrying the system's error number. The application-wide error
// handler treats it as "the drive is not available". Plain C++ so that the
// cipher library can raise it without depending on Qt.
class EInOutError : public std::runtime_error {
public:
    explicit EInOutError(int errorCode, const std::string& path = {})
        : std::runtime_error(describe(errorCode, path))
        , m_errorCode(errorCode)
    {
    }

    EInOutError(int errorCode, const std::string& path, const std::string& what)
        : std::runtime_error(path.empty() ? what : path + ": " + what)
        , m_errorCode(errorCode)
    {
    }

    int errorCode() const noexcept { return m_errorCode; }

private:
    static std::string describe(int errorCode, const std::string& path)
    {
        std::string text = "I/O error " + std::to_string(errorCode) + " (" + std::strerror(errorCode) + ")";
        return path.empty() ? text : path + ": " + text;
    }

    int m_errorCode;
};
