## -*- texinfo -*-
## @deftypefn  {} {@var{out} =} image_resample (@var{vol}, @var{info}, @var{grid})
## @deftypefnx {} {@var{out} =} image_resample (@var{vol}, @var{info}, @var{grid}, @var{method})
## Resample the image @var{vol}, whose geometry is @var{info} (as
## @code{image_read} returns it), onto the grid @var{grid} (a struct with
## the fields @code{dims}, @code{spacing}, @code{origin} and
## @code{direction}, such as another image's @var{info}) through ITK: each
## voxel of the grid takes the value of @var{vol} at the same physical
## point, and 0 where that point lies outside @var{vol}.
##
## @var{method} is @code{"linear"} (the default, for intensity images) or
## @code{"nearest"} (for label maps: the value of the nearest voxel).  With
## @code{"nearest"}, @var{out} has the class of @var{vol}, so a label map
## keeps its integer type; with @code{"linear"}, @var{out} is double for a
## double @var{vol} and single otherwise.  Both grids have 2 or 3 axes, the
## same number.
## @seealso{image_read, image_write}
## @end deftypefn

## Resampling onto another image's grid, through the sylva_imageio module.
function out = image_resample (vol, info, grid, method)
  if (nargin < 3 || nargin > 4)
    print_usage ();
  endif
  caller = "image_resample";
  if (nargin < 4)
    method = "linear";
  endif
  if (! (isnumeric (vol) || islogical (vol)) || ! isreal (vol))
    error ([caller ":badArgument"], "%s: VOL must be a real numeric or logical array", caller);
  endif
  if (! ischar (method) || ! any (strcmp (method, {"linear", "nearest"})))
    error ([caller ":badArgument"], "%s: METHOD must be \"linear\" or \"nearest\"", caller);
  endif
  fields = {"dims", "spacing", "origin", "direction"};
  from = grid_values (caller, "INFO", info, fields);
  to = grid_values (caller, "GRID", grid, fields);
  if (prod (from{1}) != numel (vol))
    error ([caller ":badArgument"], "%s: VOL must have the size INFO.dims gives", caller);
  endif
  out = sylva_imageio ("resample", double (vol), from{:}, to{:}, method);
  if (strcmp (method, "nearest"))
    out = cast (out, class (vol));
  elseif (! isa (vol, "double"))
    out = single (out);
  endif
endfunction

function values = grid_values (caller, what, grid, fields)
  if (! isstruct (grid) || ! all (isfield (grid, fields)))
    error ([caller ":badArgument"], "%s: %s must be a struct with the fields %s", caller, what,
           strjoin (fields, ", "));
  endif
  values = cellfun (@(f) double (grid.(f)), fields, "UniformOutput", false);
endfunction

%!error <VOL must be a real> image_resample ({1}, struct (), struct ())
%!error <METHOD must be> image_resample (1, struct (), struct (), "cubic")
%!error <INFO must be a struct> image_resample (1, struct (), struct ())

%!test
%! ## A label map on a grid of 1 mm voxels, resampled onto 0.5 mm voxels
%! ## shifted by 0.25 mm, and a 2-D image onto a rotated grid: each voxel
%! ## takes the value at its physical point.
%! labels = int16 (reshape (1:24, 2, 3, 4));
%! info = struct ("dims", [2 3 4], "spacing", [1 1 1], "origin", [0 0 0],
%!                "direction", eye (3));
%! grid = struct ("dims", [4 6 8], "spacing", [0.5 0.5 0.5], "origin", [0.25 0 0],
%!                "direction", eye (3));
%! out = image_resample (labels, info, grid, "nearest");
%! assert (class (out), "int16");
%! assert (out(1:2, 1, 1), int16 ([1; 2]));
%! assert (out(3:4, 1, 1), int16 ([2; 0]));
%! assert (out(1, 3, 5), labels(1, 2, 3));
%! image = single ([0 10; 20 30]);
%! flat = struct ("dims", [2 2], "spacing", [1 1], "origin", [0 0], "direction", eye (2));
%! halfway = struct ("dims", [1 1], "spacing", [1 1], "origin", [0.5 0.5], "direction", eye (2));
%! assert (image_resample (image, flat, halfway), single (15), 1e-5);
%! turned = struct ("dims", [2 2], "spacing", [1 1], "origin", [0 1],
%!                  "direction", [0 1; -1 0]);
%! assert (image_resample (image, flat, turned, "nearest"), single ([10 30; 0 20]));
