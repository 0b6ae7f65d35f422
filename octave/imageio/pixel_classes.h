// Correspondence between the voxel types of ITK's image files and Octave's
// numeric classes: each scalar component type has one class and each class
// one component type, so a read keeps the file's voxel type and a write
// stores the array's class.
#pragma once

#include <itkCommonEnums.h>
#include <mex.h>

namespace imageio {

// The Octave class holding components of `component`; mxUNKNOWN_CLASS for
// the types Octave has no class for (long double).
mxClassID classOfComponent(itk::IOComponentEnum component);

// The component type storing elements of `classId` (logical as uint8);
// UNKNOWNCOMPONENTTYPE for classes that are not stored (char, cell, ...).
itk::IOComponentEnum componentOfClass(mxClassID classId);

}  // namespace imageio
