// DICOM (a 128-byte preamble and "DICM", or a bare data set): a bounded walk
// of the element headers before GDCM sees the file. GDCM allocates and zeroes
// the value length an element header claims before it reads the value, and
// ITK's format probe (GDCMImageIO::CanReadFile) already parses the whole
// file: a 1 KB file whose length field was damaged into hundreds of MiB took
// seconds per probe, and one near 4 GiB ran into the reader's time bound.
// The walk refuses a file with an element that claims more bytes than follow
// its header. It descends into sequences and items (their elements are read
// one by one too), skips the fragments of encapsulated pixel data, and leaves
// to GDCM what it cannot follow (a deflated data set, a header cut off at the
// end of the file), so a file it cannot make sense of is not refused by it.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FileBytes.h"
#include "StoredFormatChecks.h"

namespace atlasprep {

namespace {

constexpr std::size_t kPreambleBytes = 128;
constexpr std::uint32_t kUndefinedLength = 0xffffffff;
constexpr std::uint16_t kItemGroup = 0xfffe;
constexpr std::uint16_t kItem = 0xe000;
constexpr std::uint16_t kSequenceEnd = 0xe0dd;
constexpr std::uint32_t kPixelData = 0x7fe00010;
constexpr std::uint16_t kMetaGroup = 0x0002;
constexpr std::size_t kUidBytes = 64;

enum class Syntax { kImplicitLittle, kExplicitLittle, kExplicitBig, kDeflated };

// The syntax of the data set after the meta group, from its transfer syntax.
Syntax datasetSyntax(std::string uid) {
  while (!uid.empty() && (uid.back() == '\0' || uid.back() == ' ')) uid.pop_back();
  if (uid == "1.2.840.10008.1.2") return Syntax::kImplicitLittle;
  if (uid == "1.2.840.10008.1.2.2") return Syntax::kExplicitBig;
  if (uid == "1.2.840.10008.1.2.1.99") return Syntax::kDeflated;
  return Syntax::kExplicitLittle;  // every other syntax, the compressed ones included
}

// VRs whose length field has 4 bytes after 2 reserved ones.
bool longLengthVr(const std::string &vr) {
  static const char *const kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                      "SV", "UC", "UN", "UR", "UT", "UV"};
  for (const char *name : kLong) {
    if (vr == name) return true;
  }
  return false;
}

// The bytes of a file, read through a window of kWindowBytes: the walk only
// reads element headers, mostly one after the other.
class FileWindow {
 public:
  static constexpr std::size_t kWindowBytes = 1 << 16;

  FileWindow(std::FILE *file, std::size_t size) : file_(file), size_(size) {}

  std::size_t size() const { return size_; }

  // The bytes [at, at + count) of the file, which must lie inside it;
  // count at most kWindowBytes.
  std::string text(std::size_t at, std::size_t count) {
    if (at < start_ || at + count > start_ + window_.size()) {
      window_.resize(std::min(kWindowBytes, size_ - at));
      if (::fseeko(file_, static_cast<off_t>(at), SEEK_SET) != 0 ||
          std::fread(&window_[0], 1, window_.size(), file_) != window_.size()) {
        window_.assign(window_.size(), '\0');
      }
      start_ = at;
    }
    return window_.substr(at - start_, count);
  }

  unsigned char byte(std::size_t at) { return static_cast<unsigned char>(text(at, 1)[0]); }

 private:
  std::FILE *file_;
  std::size_t size_;
  std::size_t start_ = 0;
  std::string window_;
};

class DicomWalk {
 public:
  explicit DicomWalk(FileWindow &bytes) : bytes_(bytes) {}

  std::string check() {
    std::size_t at = 0;
    Syntax syntax = Syntax::kImplicitLittle;
    bool meta = false;
    if (bytes_.size() >= kPreambleBytes + 4 && bytes_.text(kPreambleBytes, 4) == "DICM") {
      at = kPreambleBytes + 4;
      meta = true;
    } else if (bytes_.size() >= 6 && isVr(at + 4)) {
      syntax = Syntax::kExplicitLittle;
    }
    Syntax afterMeta = syntax;
    bool encapsulated = false;
    while (at + 8 <= bytes_.size()) {
      if (meta && unsigned16(at, false) != kMetaGroup) {
        meta = false;
        syntax = afterMeta;
        if (syntax == Syntax::kDeflated) return "";
      }
      const Syntax current = meta ? Syntax::kExplicitLittle : syntax;
      const bool big = current == Syntax::kExplicitBig;
      const std::uint16_t group = unsigned16(at, big);
      const std::uint16_t element = unsigned16(at + 2, big);
      const std::uint32_t tag = (std::uint32_t{group} << 16) | element;
      std::size_t header = 8;
      std::uint32_t length;
      std::string vr;
      if (group == kItemGroup) {
        length = unsigned32(at + 4, big);
      } else if (current == Syntax::kImplicitLittle) {
        length = unsigned32(at + 4, false);
      } else if (!isVr(at + 4)) {
        // GDCM reads a data set element without a VR as implicit; so does
        // the walk. A meta group without one is left to GDCM.
        if (meta) return "";
        syntax = afterMeta = Syntax::kImplicitLittle;
        continue;
      } else {
        vr = bytes_.text(at + 4, 2);
        if (longLengthVr(vr)) {
          if (at + 12 > bytes_.size()) return "";
          header = 12;
          length = unsigned32(at + 8, big);
        } else {
          length = unsigned16(at + 6, big);
        }
      }
      const std::size_t value = at + header;
      if (group == kItemGroup) {
        if (element == kSequenceEnd) encapsulated = false;
        // A fragment of encapsulated pixel data is raw bytes; any other
        // item holds elements, walked one by one.
        const bool fragment = encapsulated && element == kItem;
        if (fragment && !fits(value, length)) return refusal(tag, at, length);
        at = fragment ? value + length : value;
        continue;
      }
      if (length == kUndefinedLength) {
        encapsulated = tag == kPixelData;
        at = value;  // a sequence (or pixel fragments) follows
        continue;
      }
      if (!fits(value, length)) return refusal(tag, at, length);
      if (meta && tag == 0x00020010)
        afterMeta = datasetSyntax(bytes_.text(value, std::min<std::size_t>(length, kUidBytes)));
      // A sequence's items are walked; so are the values of an implicit (or
      // unknown) VR that start like an item, which GDCM reads as a sequence.
      const bool sequence =
          vr == "SQ" || ((vr.empty() || vr == "UN") && length >= 4 && startsLikeItem(value, big));
      at = sequence ? value : value + length;
    }
    return "";
  }

 private:
  bool isVr(std::size_t at) {
    return at + 2 <= bytes_.size() && std::isupper(bytes_.byte(at)) &&
           std::isupper(bytes_.byte(at + 1));
  }

  std::uint16_t unsigned16(std::size_t at, bool big) {
    const auto byte = [this, at](std::size_t k) {
      return static_cast<std::uint16_t>(bytes_.byte(at + k));
    };
    return static_cast<std::uint16_t>(big ? (byte(0) << 8) | byte(1) : (byte(1) << 8) | byte(0));
  }

  std::uint32_t unsigned32(std::size_t at, bool big) {
    const std::uint32_t high = unsigned16(at + (big ? 0 : 2), big);
    const std::uint32_t low = unsigned16(at + (big ? 2 : 0), big);
    return (high << 16) | low;
  }

  bool startsLikeItem(std::size_t at, bool big) {
    return at + 4 <= bytes_.size() && unsigned16(at, big) == kItemGroup &&
           unsigned16(at + 2, big) == kItem;
  }

  bool fits(std::size_t at, std::uint32_t length) const {
    return at <= bytes_.size() && length <= bytes_.size() - at;
  }

  std::string refusal(std::uint32_t tag, std::size_t at, std::uint32_t length) const {
    char name[16];
    std::snprintf(name, sizeof name, "(%04x,%04x)", tag >> 16, tag & 0xffff);
    return "The DICOM file is incomplete: its element " + std::string(name) + " at byte " +
           std::to_string(at) + " claims " + std::to_string(length) + " bytes, more than follow";
  }

  FileWindow &bytes_;
};

}  // namespace

std::string checkDicom(const std::string &path) {
  const std::int64_t length = storedLength(path, false);
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (length < 0 || !file) {
    if (file) std::fclose(file);
    return "The file cannot be read";
  }
  FileWindow bytes(file, static_cast<std::size_t>(length));
  const std::string problem = DicomWalk(bytes).check();
  std::fclose(file);
  return problem;
}

}  // namespace atlasprep
