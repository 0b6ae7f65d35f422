## -*- texinfo -*-
## @deftypefn  {} {@var{vol} =} image_read (@var{filename})
## @deftypefnx {} {[@var{vol}, @var{info}] =} image_read (@var{filename})
## Read an image file through ITK, in any format ITK resolves from the file
## name (@file{.nii}, @file{.nii.gz}, @file{.nrrd}, @file{.mha},
## @file{.mhd}, @dots{}).
##
## @var{vol} has the file's voxel type (for example @code{uint8}, @code{int16}
## or @code{single}) and one dimension per axis of the file: voxel index
## (i, j, k) of the file is @code{@var{vol}(i+1, j+1, k+1)}.  @var{info}
## holds the geometry: @code{dims}, @code{spacing}, @code{origin} (row
## vectors), @code{direction} (a square matrix whose column d is the
## direction of axis d), @code{pixel_type} (the class of @var{vol}) and
## @code{format} (ITK's image IO class).  Only scalar images are read.
##
## ITK reads the file in a child process with a time bound, so a reader
## that crashes, aborts or spins on a damaged file ends that process only.
## The file must hold every voxel its header claims; formats for which that
## cannot be shown (GE Signa, Bruker) are refused.  A read of a header and
## data file pair waits while @code{image_write} or @command{atlasprep}
## moves a new pair into place, so it never mixes two of them.
##
## A missing, unreadable, damaged or incomplete file, and a reader that does
## not finish, raise an error with the identifier
## @code{sylva_imageio:cannotRead} (@code{sylva_imageio:unsupported} for
## multi-component voxels).
## @seealso{image_write, sylva_imageio}
## @end deftypefn

## Reads an image through the sylva_imageio module.
function [vol, info] = image_read (filename)
  if (nargin != 1)
    print_usage ();
  endif
  if (! ischar (filename) || ! isrow (filename))
    error ("image_read:badArgument", "image_read: FILENAME must be a string");
  endif
  if (nargout > 1)
    [vol, info] = sylva_imageio ("read", filename);
  else
    vol = sylva_imageio ("read", filename);
  endif
endfunction

## Round trips through each format, and the refusals, are tested with
## image_write; here the failures of reading alone.
%!error <FILENAME must be a string> image_read (3)
%!error <cannotRead|cannot read> image_read (tempname ())

%!function remove_folder (folder)
%!  confirm_recursive_rmdir (false, "local");
%!  rmdir (folder, "s");
%!endfunction

%!test
%! ## A file that is no image, and an image cut short, are refused.
%! folder = tempname ();
%! mkdir (folder);
%! cleanup = onCleanup (@() remove_folder (folder));
%! junk = fullfile (folder, "junk.nii");
%! fid = fopen (junk, "w");  fwrite (fid, uint8 (1:100));  fclose (fid);
%! whole = fullfile (folder, "whole.nii");
%! image_write (whole, ones (20, 20, 20, "int16"));
%! bytes = fileread (whole);
%! short = fullfile (folder, "short.nii");
%! fid = fopen (short, "w");  fwrite (fid, bytes(1:end-100));  fclose (fid);
%! for file = {junk, short}
%!   try
%!     image_read (file{1});
%!     error ("no error for %s", file{1});
%!   catch err
%!     assert (err.identifier, "sylva_imageio:cannotRead");
%!   end_try_catch
%! endfor
