#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

struct jpeg_decompress_struct;

// A baseline JPEG shown at one eighth of its size needs only each block's
// first (DC) coefficient, yet libjpeg reads the whole entropy-coded stream on
// one core. Here the stream is cut into parts read on several cores: a part
// after the first starts at a guessed place, where Huffman codes fall into
// step with the true ones within a few hundred bits, and the part before it
// reads on until it reaches a place the later part went through.
//
// The output is libjpeg's at scale 1/8, pixel for pixel, except where chroma
// is halved both ways (4:2:0): libjpeg then reads four chroma samples from
// each block, and here the one DC sample is spread smoothly over them.
namespace jpegeighth {

struct Options {
    int parts = 0;                           // 0: one a core, at most four
    std::size_t minPartBytes = 512 * 1024;   // smaller parts are not worth a thread
    std::int64_t memoryLimit = 1LL << 30;    // for the coefficients kept
    const std::atomic<bool>* cancel = nullptr;
    int* partsMet = nullptr;                 // set: how many parts the reading before met
};

enum class Outcome {
    Decoded,
    NotTaken,    // not a picture this path reads, or not well formed: libjpeg reads it
    Cancelled,
};

// One row of output_width pixels as 0xAARRGGBB words, top row first.
using RowSink = std::function<void(int y, const std::uint32_t* row)>;

// cinfo has read the header of data (a memory source) and nothing more.
Outcome decode(const jpeg_decompress_struct& cinfo, const unsigned char* data, std::size_t size,
               const RowSink& rows, const Options& options = {});

// The same from a file: cinfo has read the header from head, the file's
// first bytes, and each part reads the rest from the file as it goes, so that
// no copy of the whole file is made. The file must not change meanwhile;
// the caller checks it did not.
Outcome decodeFile(const jpeg_decompress_struct& cinfo, const unsigned char* head, std::size_t headSize, int file,
                   std::uint64_t fileSize, const RowSink& rows, const Options& options = {});

} // namespace jpegeighth
