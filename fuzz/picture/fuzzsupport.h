#pragma once

#include "platform/picture/picturedecoder.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace fuzzsupport {

// Qt's image plugins need an application object; made once.
void ensureApplication();

// Opens the data as the format and decodes it at natural size with a
// progress callback and at two reduced display sizes without one.
void decodeBoth(PictureDecoder& decoder, const QByteArray& data, PictureFormat format);

} // namespace fuzzsupport
