/*
 * Encodes a picture of colour numbers as a 4-bit PNG in memory and only then hands the bytes to
 * the file writer, so a failed encoding leaves the file at the path alone. encodePng checks and
 * packs the pixels, then writePng drives libpng, whose callbacks gather the output and the error
 * text in one PngSink. Failures travel up as text, with empty data as their sign.
 */
#include "platform/png_file.h"

#include <csetjmp>

#include "files/files.h"
#include "platform/palette.h"
#include "platform/libpng_library.h"

namespace qelt {

namespace {

struct PngSink {
    const LibPng& png;
    std::vector<std::uint8_t> data;
    std::string error;
};

void appendData(png_structp png, png_bytep bytes, png_size_t length) {
    auto* sink = static_cast<PngSink*>(libPng()->png_get_io_ptr(png));
    sink->data.insert(sink->data.end(), bytes, bytes + length);
}

// The output goes to memory; with a null flush function libpng would use its own, which takes the
// io pointer for a FILE.
void noFlush(png_structp) {}

// libpng requires that an error handler does not return. The message is copied into the sink
// first, then the jump lands at the setjmp in writePng.
void onError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngSink*>(libPng()->png_get_error_ptr(png));
    sink->error = message ? message : "libpng error";
    sink->png.png_longjmp(png, 1);
}

// Given in place of null, which would make libpng print its warnings to stderr.
void onWarning(png_structp, png_const_charp) {}

// Everything that setjmp may return to lives outside this function's frame.
bool writePng(PngSink& sink, const IndexedPicture& picture, const std::vector<std::vector<png_byte>>& rows,
              const std::array<Rgb, 16>& colours) {
    const LibPng& lib = sink.png;
    png_structp png = lib.png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, onError, onWarning);
    if (!png) {
        sink.error = "out of memory";
        return false;
    }
    png_infop info = lib.png_create_info_struct(png);
    if (!info) {
        lib.png_destroy_write_struct(&png, nullptr);
        sink.error = "out of memory";
        return false;
    }
    // An error in a libpng call below comes back here with 1. png and info are set before this
    // point and stay unchanged until they are destroyed, so their values still hold after the
    // jump.
    if (setjmp(*lib.png_set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf)))) {
        lib.png_destroy_write_struct(&png, &info);
        return false;
    }
    lib.png_set_write_fn(png, &sink, appendData, noFlush);
    lib.png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height),
                4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
        palette[i].red = colours[static_cast<std::size_t>(i)].r;
        palette[i].green = colours[static_cast<std::size_t>(i)].g;
        palette[i].blue = colours[static_cast<std::size_t>(i)].b;
    }
    lib.png_set_PLTE(png, info, palette, 16);
    lib.png_write_info(png, info);
    for (const auto& row : rows) lib.png_write_row(png, row.data());
    lib.png_write_end(png, info);
    lib.png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::vector<std::uint8_t> encodePng(const IndexedPicture& picture, std::string* error,
                                    const std::array<Rgb, 16>& palette) {
    std::string problem;
    const LibPng* lib = libPng(&problem);
    if (!lib) {
        if (error) *error = cannotLoad(LIBPNG_FILE, LIBPNG_PACKAGE, problem);
        return {};
    }
    PngSink sink{*lib, {}, {}};
    // The count must match exactly, since the loops below read width times height pixels.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() !=
            static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
        if (error) *error = "empty picture";
        return {};
    }
    // Two pixels a byte, the left one in the high half.
    std::vector<std::vector<png_byte>> rows(
        static_cast<std::size_t>(picture.height),
        std::vector<png_byte>(static_cast<std::size_t>((picture.width + 1) / 2)));
    for (int y = 0; y < picture.height; ++y) {
        auto& row = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < picture.width; ++x) {
            auto v = static_cast<png_byte>(picture.at(x, y) & 15);
            // The rows start zeroed, so OR can fill each half: pixels 1, 2, 3 become 0x12, 0x30,
            // the spare low half staying 0.
            row[static_cast<std::size_t>(x / 2)] |= static_cast<png_byte>(x % 2 == 0 ? v << 4 : v);
        }
    }
    if (!writePng(sink, picture, rows, palette)) {
        if (error) *error = sink.error;
        return {};
    }
    // A plain return of a local's member would copy the bytes; std::move hands them over.
    return std::move(sink.data);
}

std::string writePngFile(const IndexedPicture& picture, const std::string& path, const std::array<Rgb, 16>& palette) {
    std::string error;
    std::vector<std::uint8_t> data = encodePng(picture, &error, palette);
    if (data.empty()) return error;
    return writeFileReplacing(path, data);
}

std::string writeGraphicsScreenPng(const Console& console, const std::string& path, int scale) {
    // Text mode has no picture to compose, so nothing is written.
    if (console.graphicsMode() == GraphicsMode::Text) return "no picture on the screen";
    return writePngFile(scalePicture(composeGraphicsScreen(console, pictureFont()), {scale, 1}), path);
}

}  // namespace qelt
