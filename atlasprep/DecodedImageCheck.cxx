// Row-by-row decoding with libjpeg and libpng. Both libraries report errors
// by longjmp, so nothing with a destructor lives between setjmp and the
// calls that may jump; buffers come from the libraries' own allocators and
// are released by their destroy calls.
#include "DecodedImageCheck.h"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace atlasprep {

namespace {

// Decodes a whole JPEG or PNG file one row at a time and throws the pixels away; only whether
// decoding reaches the end matters. An error callback stores its text in a struct on the decoding
// function's stack and jumps back to that function's setjmp branch, which frees the decoder,
// closes the file and returns the text. An empty string means that the file decoded to its end.
constexpr long kJpegMemoryLimit = 1L << 30;  // whole-image buffers of progressive files

struct JpegErrors {
  // Must stay the first member: jpegFail casts the library's pointer to this manager back to the
  // whole JpegErrors.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpegFail(j_common_ptr info) {
  // The text is formatted before the jump, because the setjmp branch destroys the decoder it is
  // formatted from.
  auto *errors = reinterpret_cast<JpegErrors *>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// A warning (level -1) means damaged or missing data: treated as an error.
void jpegMessage(j_common_ptr info, int level) {
  if (level < 0) jpegFail(info);
}

struct PngErrors {
  std::jmp_buf jump;
  char message[256];
};

void pngFail(png_structp png, png_const_charp message) {
  auto *errors = static_cast<PngErrors *>(png_get_error_ptr(png));
  std::snprintf(errors->message, sizeof errors->message, "%s", message);
  std::longjmp(errors->jump, 1);
}

// Unlike JPEG warnings, PNG warnings do not fail the check.
void pngIgnoreWarning(png_structp, png_const_charp) {}

}  // namespace

std::string jpegDecodeProblem(const std::string &path) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) return "The file cannot be read";
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpegFail;
  errors.manager.emit_message = jpegMessage;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return std::string("The JPEG data is damaged or cut short: ") + errors.message;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = kJpegMemoryLimit;
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  // The row belongs to the image pool, so jpeg_destroy_decompress releases it on both the normal
  // and the error path.
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             info.output_width * info.output_components, 1);
  while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, row, 1);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return "";
}

std::string pngDecodeProblem(const std::string &path) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) return "The file cannot be read";
  PngErrors errors;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, pngFail, pngIgnoreWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return "Not enough memory to decode the PNG file";
  }
  // Volatile because it is assigned after setjmp: a plain local changed there would have an
  // indeterminate value after the jump. It stays null until the row is allocated, and png_free
  // accepts null.
  png_bytep volatile row = nullptr;
  if (setjmp(errors.jump)) {
    png_free(png, row);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return std::string("The PNG data is damaged or cut short: ") + errors.message;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  // Gives 7 passes for an interlaced image and 1 otherwise; it must precede png_read_update_info,
  // which settles the row size used below.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  row = static_cast<png_bytep>(png_malloc(png, png_get_rowbytes(png, info)));
  const png_uint_32 height = png_get_image_height(png, info);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row, nullptr);
  }
  // Reads on to the end chunk, so a file cut after its last row is also reported.
  png_read_end(png, nullptr);
  png_free(png, row);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return "";
}

}  // namespace atlasprep
