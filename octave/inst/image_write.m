## -*- texinfo -*-
## @deftypefn  {} {} image_write (@var{filename}, @var{vol})
## @deftypefnx {} {} image_write (@var{filename}, @var{vol}, @var{info})
## @deftypefnx {} {} image_write (@dots{}, "compress", @var{flag})
## Write the array @var{vol} as an image file through ITK, in the format ITK
## resolves from the file name (@file{.nii}, @file{.nii.gz}, @file{.nrrd},
## @file{.mha}, @file{.mhd}, @dots{}).
##
## The voxel type is the class of @var{vol} (real numeric; logical is
## written as uint8); element @code{@var{vol}(i+1, j+1, k+1)} is voxel
## index (i, j, k).  @var{info} is a struct with any of the geometry
## fields that @code{image_read} returns: @code{spacing} (positive, one
## per axis, default 1), @code{origin} (default 0), @code{direction} (a
## square matrix whose column d is the direction of axis d, default the
## identity) and @code{dims}.  The number of axes written is the number of
## values in the geometry, else @code{ndims (@var{vol})}, so a volume of
## one slice keeps its third axis when @var{info} says so; other fields
## are ignored, so the @var{info} of a read can be passed on.  With
## @var{flag} true the voxels are compressed where the format allows.
##
## ITK writes the file in a child process into a temporary folder beside
## it and reads it back there; the file (with its data file, for pairs such
## as @file{.mhd}/@file{.raw}) appears only once it reads back whole, so a
## full disk or a file-size limit gives an error and leaves an existing
## file as it was.  Errors carry the
## identifiers @code{image_write:badArgument},
## @code{sylva_imageio:cannotWrite} and @code{sylva_imageio:unsupported}.
## @seealso{image_read, sylva_imageio}
## @end deftypefn

## Writes an image through the sylva_imageio module, after checking the
## geometry against the array.
function image_write (filename, vol, varargin)
  if (nargin < 2)
    print_usage ();
  endif
  caller = "image_write";
  info = struct ();
  if (! isempty (varargin) && isstruct (varargin{1}))
    info = varargin{1};
    varargin(1) = [];
  endif
  opts = parse_options (caller, struct ("compress", false), varargin);
  compress = check_flag (caller, "compress", opts.compress);
  if (! ischar (filename) || ! isrow (filename))
    error ([caller ":badArgument"], "%s: FILENAME must be a string", caller);
  endif
  if (! (isnumeric (vol) || islogical (vol)) || ! isreal (vol) || isempty (vol))
    error ([caller ":badArgument"], "%s: VOL must be a non-empty real numeric or logical array",
           caller);
  endif
  axes = geometry_axes (caller, info, vol);
  spacing = geometry_field (caller, info, "spacing", ones (1, axes), [1 axes]);
  origin = geometry_field (caller, info, "origin", zeros (1, axes), [1 axes]);
  direction = geometry_field (caller, info, "direction", eye (axes), [axes axes]);
  if (any (spacing <= 0))
    error ([caller ":badArgument"], "%s: the spacing must be positive", caller);
  endif
  sylva_imageio ("write", filename, vol, spacing, origin, direction, compress);
endfunction

## The axis count of the file: that of the geometry given, else of VOL.
function axes = geometry_axes (caller, info, vol)
  counts = [];
  for field = {"dims", "spacing", "origin"}
    if (isfield (info, field{1}))
      counts(end+1) = numel (info.(field{1}));
    endif
  endfor
  if (isfield (info, "direction"))
    counts(end+1) = rows (info.direction);
  endif
  if (isempty (counts))
    axes = ndims (vol);
  elseif (any (counts != counts(1)) || counts(1) < 1)
    error ([caller ":badArgument"], "%s: the fields of INFO describe different axis counts",
           caller);
  else
    axes = counts(1);
  endif
  shape = size (vol);
  shape(end+1:axes) = 1;
  if (any (shape(axes+1:end) != 1))
    error ([caller ":badArgument"], "%s: VOL has more axes than the geometry in INFO (%d)",
           caller, axes);
  endif
  if (isfield (info, "dims") && ! isequal (shape(1:axes), info.dims(:)'))
    error ([caller ":badArgument"], "%s: VOL is %s, INFO.dims says %s", caller,
           mat2str (shape(1:axes)), mat2str (info.dims(:)'));
  endif
endfunction

function value = geometry_field (caller, info, name, default, shape)
  value = default;
  if (isfield (info, name))
    value = info.(name);
    if (! isnumeric (value) || ! isreal (value) || numel (value) != prod (shape)
        || any (! isfinite (value(:))))
      error ([caller ":badArgument"], "%s: INFO.%s must hold %d finite numbers", caller, name,
             prod (shape));
    endif
    value = reshape (double (value), shape);
  endif
endfunction

%!function remove_folder (folder)
%!  confirm_recursive_rmdir (false, "local");
%!  rmdir (folder, "s");
%!endfunction

%!test
%! ## Every format and voxel class round-trips with its geometry; the class
%! ## is kept, and a one-slice volume keeps its third axis.
%! folder = tempname ();
%! mkdir (folder);
%! cleanup = onCleanup (@() remove_folder (folder));
%! info = struct ("spacing", [2 1.5 3], "origin", [10 -20 5],
%!                "direction", [0 1 0; -1 0 0; 0 0 1]);
%! cases = {"a.nii",    "int16",  reshape(int16 (-60:59), 6, 5, 4);
%!          "b.nii.gz", "uint8",  reshape(uint8 (0:119), 6, 5, 4);
%!          "c.nrrd",   "single", reshape(single (0:119) / 7, 6, 5, 4);
%!          "d.mha",    "double", reshape((0:119) * pi, 6, 5, 4);
%!          "e.mhd",    "uint16", reshape(uint16 (0:119) * 500, 6, 5, 4);
%!          "f.nii",    "int32",  reshape(int32 (-5:4) * 1e6, 5, 2, 1);
%!          "g.mha",    "uint8",  true(3, 4, 2)};
%! for n = 1:rows (cases)
%!   file = fullfile (folder, cases{n, 1});
%!   image_write (file, cases{n, 3}, info);
%!   [vol, got] = image_read (file);
%!   assert (class (vol), cases{n, 2});
%!   assert (double (vol), double (cases{n, 3}));
%!   assert (got.dims, [size(cases{n, 3}, 1), size(cases{n, 3}, 2), size(cases{n, 3}, 3)]);
%!   assert (got.spacing, info.spacing, 1e-6);
%!   assert (got.origin, info.origin, 1e-6);
%!   assert (got.direction, info.direction, 1e-6);
%!   assert (got.pixel_type, cases{n, 2});
%! endfor

%!test
%! ## 2-D images; compression; the geometry of a read passes on whole.
%! folder = tempname ();
%! mkdir (folder);
%! cleanup = onCleanup (@() remove_folder (folder));
%! slice = magic (7);
%! plain = fullfile (folder, "slice.mha");
%! packed = fullfile (folder, "packed.mha");
%! image_write (plain, slice, struct ("spacing", [0.5 2]));
%! [vol, info] = image_read (plain);
%! image_write (packed, vol, info, "compress", true);
%! [again, again_info] = image_read (packed);
%! assert (again, slice);
%! assert (again_info.spacing, [0.5 2]);
%! assert (again_info.direction, eye (2));
%! assert (stat (packed).size < stat (plain).size);

%!test
%! ## A failed write leaves no file and keeps an existing one.
%! folder = tempname ();
%! mkdir (folder);
%! cleanup = onCleanup (@() remove_folder (folder));
%! missing = fullfile (folder, "no_such_folder", "a.nii");
%! unknown = fullfile (folder, "a.unknown_suffix");
%! ids = {"sylva_imageio:cannotWrite", "sylva_imageio:unsupported"};
%! files = {missing, unknown};
%! for n = 1:2
%!   try
%!     image_write (files{n}, ones (3, 3, 3));
%!     error ("no error for %s", files{n});
%!   catch err
%!     assert (err.identifier, ids{n});
%!   end_try_catch
%!   assert (! exist (files{n}, "file"));
%! endfor

%!error <FILENAME must be a string> image_write (1, ones (2))
%!error <VOL must be> image_write ("a.nii", {})
%!error <VOL must be> image_write ("a.nii", complex (ones (2), 1))
%!error <more axes than> image_write ("a.nii", ones (2, 2, 2), struct ("spacing", [1 1]))
%!error <different axis counts> image_write ("a.nii", ones (2, 2), struct ("spacing", [1 1], "origin", [0 0 0]))
%!error <INFO.direction must hold 4> image_write ("a.nii", ones (2, 2), struct ("direction", ones (2, 3)))
%!error <spacing must be positive> image_write ("a.nii", ones (2, 2), struct ("spacing", [1 0]))
%!error <INFO.dims says> image_write ("a.nii", ones (2, 3), struct ("dims", [3 2]))
%!error <unknown option> image_write ("a.nii", ones (2), "level", 3)
