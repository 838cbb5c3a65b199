// The DC reading at one eighth, against libjpeg: whatever it decodes, libjpeg
// decodes without a warning, to the same pixels where the two are meant to
// agree. Parts are forced small so that every input is cut and met again.
#include "platform/picture/jpegeighth.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace {

struct Failing {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void failingExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<Failing*>(cinfo->err)->jump, 1);
}

void quiet(j_common_ptr, int) {}

constexpr unsigned kMaxSide = 4096;   // keeps one run short

struct Job {
    jpeg_decompress_struct cinfo;
    Failing err;
};

void setUp(Job& job)
{
    std::memset(&job, 0, sizeof job);
    job.cinfo.err = jpeg_std_error(&job.err.pub);
    job.err.pub.error_exit = failingExit;
    job.err.pub.emit_message = quiet;
    jpeg_create_decompress(&job.cinfo);
}

// Only trivially destructible locals where libjpeg may jump.
bool readHeader(Job& job, const uint8_t* data, size_t size)
{
    if (setjmp(job.err.jump) != 0) {
        return false;
    }
    jpeg_mem_src(&job.cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&job.cinfo, TRUE);
    return job.cinfo.image_width <= kMaxSide && job.cinfo.image_height <= kMaxSide;
}

// libjpeg's decode at 1/8: false when it fails or warns while decoding.
bool referenceDecode(Job& job, uint32_t* out)
{
    if (setjmp(job.err.jump) != 0) {
        return false;
    }
    job.cinfo.scale_num = 1;
    job.cinfo.scale_denom = 8;
    job.cinfo.out_color_space = JCS_EXT_BGRA;
    const long before = job.err.pub.num_warnings;
    jpeg_start_decompress(&job.cinfo);
    while (job.cinfo.output_scanline < job.cinfo.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(out + static_cast<size_t>(job.cinfo.output_scanline) * job.cinfo.output_width);
        jpeg_read_scanlines(&job.cinfo, &row, 1);
    }
    return job.err.pub.num_warnings == before;
}

// Chroma halved both ways is spread, not read as libjpeg reads it.
bool meantToMatch(const jpeg_decompress_struct& cinfo)
{
    for (int c = 0; c < cinfo.num_components; ++c) {
        if (cinfo.max_h_samp_factor == 2 * cinfo.comp_info[c].h_samp_factor
            && cinfo.max_v_samp_factor == 2 * cinfo.comp_info[c].v_samp_factor) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Job ours;
    setUp(ours);
    std::vector<uint32_t> pixels;
    jpegeighth::Outcome outcome = jpegeighth::Outcome::NotTaken;
    if (readHeader(ours, data, size)) {
        const size_t width = (ours.cinfo.image_width + 7) / 8;
        const size_t height = (ours.cinfo.image_height + 7) / 8;
        pixels.assign(width * height, 0);
        jpegeighth::Options options;
        options.parts = 1 + static_cast<int>(size % 4);
        options.minPartBytes = 1;
        options.memoryLimit = 64 << 20;
        outcome = jpegeighth::decode(
            ours.cinfo, data, size,
            [&pixels, width](int y, const uint32_t* row) {
                std::memcpy(pixels.data() + static_cast<size_t>(y) * width, row, width * 4);
            },
            options);
    }
    const bool compare = outcome == jpegeighth::Outcome::Decoded && meantToMatch(ours.cinfo);
    jpeg_destroy_decompress(&ours.cinfo);
    if (outcome != jpegeighth::Outcome::Decoded) {
        return 0;
    }
    Job reference;
    setUp(reference);
    std::vector<uint32_t> expected(pixels.size());
    const bool clean = readHeader(reference, data, size) && referenceDecode(reference, expected.data());
    jpeg_destroy_decompress(&reference.cinfo);
    if (!clean) {
        std::fprintf(stderr, "decoded what libjpeg fails or warns on\n");
        __builtin_trap();
    }
    if (compare && expected != pixels) {
        std::fprintf(stderr, "pixels differ from libjpeg's\n");
        __builtin_trap();
    }
    return 0;
}
