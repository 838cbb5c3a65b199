/*
 * Compares the leading bytes of a file with the fixed bytes its name's extension calls for.
 * CheckFileSignature gathers the bytes and passes on only those it got; CheckSignature picks the
 * test by extension and touches no file itself. The tests check the length before they look, so a
 * short or empty head differs instead of being read past its end. An extension without a test
 * gives NoSignature, whatever the bytes are.
 */
#include "lib/batch/signature.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace batch {

namespace {

std::string lowerExtension(const std::string& name)
{
    // A dot before the last slash belongs to a folder: "/a.b/photo" has no extension,
    // "/a.b/photo.JPG" gives "jpg".
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string extension = name.substr(dot + 1);
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // of non-ASCII names may be.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool startsWith(std::span<const std::uint8_t> head, std::initializer_list<std::uint8_t> bytes, std::size_t at = 0)
{
    if (head.size() < at + bytes.size()) {
        return false;
    }
    return std::equal(bytes.begin(), bytes.end(), head.begin() + static_cast<std::ptrdiff_t>(at));
}

// Low byte first: 00 03 gives 0x0300. The caller must have checked that at + 1 lies inside head.
unsigned word(std::span<const std::uint8_t> head, std::size_t at)
{
    return head[at] | (unsigned(head[at + 1]) << 8);
}

bool looksLikeMetafile(std::span<const std::uint8_t> head)
{
    // Placeable metafiles start with their key; plain ones with a header of
    // nine words: type 1 or 2, the header size 9, version 1.0 or 3.0.
    if (startsWith(head, {0xD7, 0xCD, 0xC6, 0x9A})) {
        return true;
    }
    // Six bytes cover the three words read below, at offsets 0, 2 and 4.
    if (head.size() < 6) {
        return false;
    }
    const unsigned type = word(head, 0);
    const unsigned version = word(head, 4);
    return (type == 1 || type == 2) && word(head, 2) == 9 && (version == 0x0100 || version == 0x0300);
}

} // namespace

SignatureCheck CheckSignature(const std::string& name, std::span<const std::uint8_t> head)
{
    const std::string extension = lowerExtension(name);
    bool matches = false;
    if (extension == "jpg" || extension == "jpeg") {
        matches = startsWith(head, {0xFF, 0xD8, 0xFF});
    } else if (extension == "bmp") {
        matches = startsWith(head, {'B', 'M'});
    } else if (extension == "ico") {
        matches = startsWith(head, {0x00, 0x00, 0x01, 0x00});
    } else if (extension == "emf") {
        // The header record (type 1) with the signature " EMF" at offset 40.
        matches = startsWith(head, {0x01, 0x00, 0x00, 0x00}) && startsWith(head, {0x20, 0x45, 0x4D, 0x46}, 40);
    } else if (extension == "wmf") {
        matches = looksLikeMetafile(head);
    } else if (extension == "rtf") {
        matches = startsWith(head, {'{', '\\', 'r', 't', 'f'});
    } else {
        return SignatureCheck::NoSignature;
    }
    return matches ? SignatureCheck::Matches : SignatureCheck::Differs;
}

SignatureCheck CheckFileSignature(const std::string& path)
{
    std::array<std::uint8_t, kSignatureBytes> head{};
    std::size_t got = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        // One read may return less than asked, so reading goes on until the buffer is full, the
        // file ends or an error other than EINTR comes.
        while (got < head.size()) {
            const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    return CheckSignature(path, std::span<const std::uint8_t>(head.data(), got));
}

} // namespace batch
