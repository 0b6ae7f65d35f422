## -*- texinfo -*-
## @deftypefn  {} {[@var{vol}, @var{info}] =} sylva_imageio ("read", @var{filename})
## @deftypefnx {} {} sylva_imageio ("write", @var{filename}, @var{vol}, @var{spacing}, @var{origin}, @var{direction}, @var{compress})
## @deftypefnx {} {@var{out} =} sylva_imageio ("resample", @var{vol}, @var{dims}, @var{spacing}, @var{origin}, @var{direction}, @var{new_dims}, @var{new_spacing}, @var{new_origin}, @var{new_direction}, @var{method})
## Compiled module that reads, writes and resamples images through ITK.
##
## Most users call @code{image_read}, @code{image_write} and
## @code{image_resample}, which check
## their arguments and fill in defaults.  The format is the one ITK
## resolves from @var{filename} (@file{.nii}, @file{.nii.gz},
## @file{.nrrd}, @file{.mha}, @file{.mhd}, @dots{}); only scalar voxels
## are handled.
##
## @code{"read"} returns @var{vol} in the file's voxel type (uint8, int8,
## uint16, int16, uint32, int32, uint64, int64, single or double), with
## voxel index (i, j, k) of the file at @code{@var{vol}(i+1, j+1, k+1)},
## and @var{info} with the fields @code{dims}, @code{spacing},
## @code{origin} (row vectors, one value per axis), @code{direction} (axes
## x axes; column d is the direction of axis d), @code{pixel_type} (the
## class of @var{vol}) and @code{format} (the name of ITK's image IO class).
##
## @code{"write"} stores @var{vol} (numeric or logical, real; logical as
## uint8) with one axis per element of @var{spacing} (positive, double),
## @var{origin} (double) and @var{direction} (double, axes x axes), and
## compresses where the format allows when @var{compress} is true.  The file
## appears only once it is written whole.
##
## @code{"resample"} returns, for each voxel of the grid @var{new_dims},
## @var{new_spacing}, @var{new_origin}, @var{new_direction} (2 or 3 axes),
## the value of @var{vol} (double, on the grid @var{dims}, @var{spacing},
## @var{origin}, @var{direction} of as many axes) at the same physical point,
## interpolated by @var{method} @code{"linear"} or @code{"nearest"}, and 0
## outside @var{vol}; @var{out} is double.
##
## Errors carry the identifiers @code{sylva_imageio:badArgument},
## @code{sylva_imageio:cannotRead}, @code{sylva_imageio:cannotWrite} and
## @code{sylva_imageio:unsupported}.
## @seealso{image_read, image_write, image_resample}
## @end deftypefn
