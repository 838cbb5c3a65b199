#pragma once

#include <cstddef>
#include <string>

#include <string.h>

// Overwrites memory that held key material or plaintext in a way the
// compiler may not drop as a dead store.
inline void secureWipe(void* data, std::size_t size)
{
    if (size != 0) {
        ::explicit_bzero(data, size);
    }
}

// Overwrites every character of a text with zero characters, then empties it.
template <typename Allocator>
void secureWipe(std::basic_string<char, std::char_traits<char>, Allocator>& text)
{
    secureWipe(text.data(), text.size());
    text.clear();
}
