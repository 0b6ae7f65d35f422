// Component type <-> Octave class, for the 64-bit Linux sizes (long is 64
// bits, so LONG and LONGLONG both hold int64).
#include "pixel_classes.h"

namespace imageio {

// Two switches translate between ITK component types and Octave classes, each with an unknown
// value for input that has no match. They are not exact inverses: LONGLONG comes back as LONG, and
// a logical array stored as UCHAR reads back as uint8.
mxClassID classOfComponent(itk::IOComponentEnum component) {
  using C = itk::IOComponentEnum;
  // Where long has 4 bytes, mapping LONG to int64 would give the wrong element size, so the build
  // stops instead.
  static_assert(sizeof(long) == 8, "LONG and ULONG are read as 64-bit integers");
  switch (component) {
    case C::UCHAR:
      return mxUINT8_CLASS;
    case C::CHAR:
      return mxINT8_CLASS;
    case C::USHORT:
      return mxUINT16_CLASS;
    case C::SHORT:
      return mxINT16_CLASS;
    case C::UINT:
      return mxUINT32_CLASS;
    case C::INT:
      return mxINT32_CLASS;
    case C::ULONG:
    case C::ULONGLONG:
      return mxUINT64_CLASS;
    case C::LONG:
    case C::LONGLONG:
      return mxINT64_CLASS;
    case C::FLOAT:
      return mxSINGLE_CLASS;
    case C::DOUBLE:
      return mxDOUBLE_CLASS;
    default:
      return mxUNKNOWN_CLASS;
  }
}

itk::IOComponentEnum componentOfClass(mxClassID classId) {
  using C = itk::IOComponentEnum;
  switch (classId) {
    case mxLOGICAL_CLASS:
    case mxUINT8_CLASS:
      return C::UCHAR;
    case mxINT8_CLASS:
      return C::CHAR;
    case mxUINT16_CLASS:
      return C::USHORT;
    case mxINT16_CLASS:
      return C::SHORT;
    case mxUINT32_CLASS:
      return C::UINT;
    case mxINT32_CLASS:
      return C::INT;
    case mxUINT64_CLASS:
      // ULONG and ULONGLONG both read back as uint64; a write has to settle on one.
      return C::ULONG;
    case mxINT64_CLASS:
      return C::LONG;
    case mxSINGLE_CLASS:
      return C::FLOAT;
    case mxDOUBLE_CLASS:
      return C::DOUBLE;
    default:
      return C::UNKNOWNCOMPONENTTYPE;
  }
}

}  // namespace imageio
