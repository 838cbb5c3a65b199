#pragma once

#include "base/wipe.h"

#include <QByteArray>
#include <QString>

// Qt texts that held a pass phrase, key bytes or plaintext are overwritten
// before they are let go. A text that shares its characters with another
// copy, or that lives in read-only storage, is only emptied: writing to it
// would make a fresh copy and wipe that instead.

inline void wipeText(QString& text)
{
    if (!text.isEmpty() && text.isDetached()) {
        secureWipe(text.data(), std::size_t(text.size()) * sizeof(QChar));
    }
    text.clear();
}

inline void wipeBytes(QByteArray& bytes)
{
    if (!bytes.isEmpty() && bytes.isDetached()) {
        secureWipe(bytes.data(), std::size_t(bytes.size()));
    }
    bytes.clear();
}
