#include "platform/picture/exiforientation.h"

#include "platform/picture/jpeggeometry.h"

#include <libexif/exif-data.h>

#include <memory>

namespace {

struct ExifDataUnref {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

} // namespace

int exifOrientation(const unsigned char* data, std::size_t length)
{
    // libexif takes an unsigned int length; an EXIF segment is under 64 KiB.
    if (data == nullptr || length < 6 || length > 0xFFFF) {
        return exif::kUpright;
    }
    const std::unique_ptr<ExifData, ExifDataUnref> exifData(exif_data_new());
    if (!exifData) {
        return exif::kUpright;
    }
    // Read what is there, as it is: no repairs, no invented default tags.
    exif_data_unset_option(exifData.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(exifData.get(), data, static_cast<unsigned int>(length));

    ExifEntry* const entry = exif_content_get_entry(exifData->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || entry->data == nullptr
        || entry->size < 2) {
        return exif::kUpright;
    }
    const ExifShort value = exif_get_short(entry->data, exif_data_get_byte_order(exifData.get()));
    return exif::normalised(value);
}
