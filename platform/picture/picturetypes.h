#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>

// Why a picture did not load. The view turns every failure into the same
// message; the kind and the detail are for tests and diagnostics.
enum class PictureFailure {
    None,
    NoDecoder,  // the extension has no decoder (or the metafile player refused)
    Unreadable, // the file could not be read
    Damaged,    // the decoder refused the data: damaged, truncated header, wrong format
    TooLarge,   // the declared picture would need more memory than the limit
};

struct PictureStatus {
    PictureFailure failure = PictureFailure::None;
    QString detail; // the decoder's own words, empty on success

    bool ok() const { return failure == PictureFailure::None; }
};

struct DecodedPicture {
    PictureStatus status;
    QImage image;            // null on failure
    bool damaged = false; // shown despite damage (a JPEG cut short: the rest is grey); detail says why

    bool ok() const { return status.ok(); }
};

// Where a decode has got to, for drawing the picture while it decodes.
struct DecodeProgress {
    int rowsDone = 0;  // decoder scan lines written in this pass
    int rowsTotal = 0; // scan lines of the decoded image
    int pass = 0;      // counts up when a progressive picture is drawn again, finer
    QRect updated;     // part of the image written since the previous report
};

// Called on the decoding thread with the decoder's own buffer, which keeps
// changing after the call returns: draw from it, or copy() it to keep it.
// It can be larger than the requested display size (a reduced-scale decode
// before the final smoothing). Must not throw.
using ProgressCallback = std::function<void(const QImage& soFar, const DecodeProgress& progress)>;
