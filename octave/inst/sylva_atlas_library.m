## -*- texinfo -*-
## @deftypefn  {} {[@var{images}, @var{labels}] =} sylva_atlas_library (@var{image}, @var{labelmap}, @var{spacing}, @var{count})
## @deftypefnx {} {[@var{images}, @var{labels}] =} sylva_atlas_library (@dots{}, @var{name}, @var{value}, @dots{})
## Make @var{count} synthetic subjects from a 3-D @var{image} and its
## @var{labelmap} (same size; @var{spacing} is the voxel size in mm,
## three values).
##
## Each subject gets a displacement field that is smooth (cubic
## interpolation of random displacements on a coarse grid of control
## points) plus a random shift; the image and the label map are resampled
## at the same points, and voxels that map outside the volume become 0.
## Both are resampled by nearest neighbour (option @code{interpolation},
## "nearest"), so that every voxel keeps the label of the voxel whose
## intensity it carries; with "linear" the image is interpolated linearly
## and the labels still by nearest neighbour, so that a voxel between two
## tissues may carry the intensity of one and the label of the other (on
## the demo's brain volume, about one tissue voxel in five).  The
## subject's intensities are then changed: a random gain and gamma, a smooth
## multiplicative bias field and a little Gaussian noise.
##
## @var{images} and @var{labels} are 1 x @var{count} cells of
## @code{single} volumes and of label maps of the class of @var{labelmap}.
##
## Options:
## @table @code
## @item seed
## seed of the random draws, so that a library can be made again (1).
## @item warp
## largest displacement of a control point in mm (4).
## @item shift
## largest shift in mm along each axis ([6 6 3]).
## @item control_points
## control points per axis of the displacement grid ([5 5 4]).
## @item gain
## range of the intensity gain ([0.85 1.15]).
## @item gamma
## range of the gamma exponent ([0.9 1.1]).
## @item bias
## largest relative change of the bias field (0.08).
## @item noise
## standard deviation of the noise as a share of the image maximum (0.01).
## @item interpolation
## resampling of the image: "nearest" (the default) or "linear".
## @end table
## @seealso{sylva_segmentation_demo, sylva_voxel_features}
## @end deftypefn

## Synthesises an atlas library from one image and its label map: every
## subject is the image under a smooth random deformation plus a shift, with
## its own intensity change, and the label map under the same geometric
## change.
function [images, labels] = sylva_atlas_library (image, labelmap, spacing, count, varargin)
  if (nargin < 4)
    print_usage ();
  endif
  caller = "sylva_atlas_library";
  if (ndims (image) != 3 || ! isequal (size (image), size (labelmap)))
    error ([caller ":badImage"],
           "%s: IMAGE and LABELMAP must be 3-D volumes of one size", caller);
  endif
  if (! isnumeric (spacing) || numel (spacing) != 3 || any (! (spacing(:) > 0)))
    error ([caller ":badOption"], "%s: SPACING must hold 3 positive numbers", caller);
  endif
  check_count (caller, "count", count, 1);
  defaults = struct ("seed", 1, "warp", 4, "shift", [6 6 3],
                     "control_points", [5 5 4], "gain", [0.85 1.15],
                     "gamma", [0.9 1.1], "bias", 0.08, "noise", 0.01,
                     "interpolation", "nearest");
  opts = parse_options (caller, defaults, varargin);
  if (! any (strcmp (opts.interpolation, {"nearest", "linear"})))
    error ([caller ":badOption"], "%s: 'interpolation' must be \"nearest\" or \"linear\"",
           caller);
  endif
  grid = check_count (caller, "control_points", opts.control_points, 2)';
  if (numel (grid) == 1)
    grid = repmat (grid, 1, 3);
  endif

  ## A private generator, so that the caller's random state is left alone
  ## and the same seed always gives the same library.
  state = rand ("state");
  normal_state = randn ("state");
  rand ("state", opts.seed);
  randn ("state", opts.seed);
  restore = onCleanup (@() restore_generators (state, normal_state));

  image = double (image);
  dims = size (image);
  spacing = spacing(:)';
  top = max (image(:));
  [gi, gj, gk] = ndgrid (1:dims(1), 1:dims(2), 1:dims(3));
  images = cell (1, count);
  labels = cell (1, count);
  for s = 1:count
    ## Displacements in voxels: smooth field plus a shift, both drawn in mm.
    shift = (2 * rand (1, 3) - 1) .* opts.shift(:)';
    di = smooth_field (grid, dims, opts.warp / spacing(1)) + shift(1) / spacing(1);
    dj = smooth_field (grid, dims, opts.warp / spacing(2)) + shift(2) / spacing(2);
    dk = smooth_field (grid, dims, min (opts.warp, opts.shift(3)) / spacing(3)) ...
         + shift(3) / spacing(3);
    warped = interpn (image, gi + di, gj + dj, gk + dk, opts.interpolation, 0);
    labels{s} = cast (interpn (double (labelmap), gi + di, gj + dj, gk + dk,
                               "nearest", 0), class (labelmap));

    gain = uniform (opts.gain);
    gamma = uniform (opts.gamma);
    bias = 1 + smooth_field ([3 3 3], dims, opts.bias);
    changed = top * gain * (warped / top) .^ gamma .* bias;
    changed += opts.noise * top * randn (dims);
    images{s} = single (max (changed, 0));
  endfor
endfunction

## A random field over the volume, smooth at the scale of the control grid:
## uniform draws in [-amplitude, amplitude] at the control points,
## interpolated with cubic splines along each axis in turn.
function field = smooth_field (grid, dims, amplitude)
  field = amplitude * (2 * rand (grid) - 1);
  for axis = 1:3
    weights = interp1 (linspace (1, dims(axis), grid(axis)), eye (grid(axis)),
                       1:dims(axis), "spline");
    ## Move the axis to the front, apply the 1-D weights, move it back.
    order = [axis, setdiff(1:3, axis)];
    moved = permute (field, order);
    shape = size (moved);
    shape(end+1:3) = 1;
    moved = weights * reshape (moved, shape(1), []);
    field = ipermute (reshape (moved, [dims(axis), shape(2:3)]), order);
  endfor
endfunction

function v = uniform (range)
  v = range(1) + (range(2) - range(1)) * rand ();
endfunction

function restore_generators (state, normal_state)
  rand ("state", state);
  randn ("state", normal_state);
endfunction

%!function [image, labelmap] = ellipsoid_fixture ()
%!  [i, j, k] = ndgrid (1:24, 1:20, 1:12);
%!  inside = ((i - 12) / 8) .^ 2 + ((j - 10) / 6) .^ 2 + ((k - 6) / 4) .^ 2 < 1;
%!  labelmap = uint8 (inside) + uint8 (inside & i > 12);
%!  image = 50 * double (labelmap) + 20;
%!endfunction

%!function m = erode_cross (m)
%!  m = m & circshift (m, 1, 1) & circshift (m, -1, 1) & circshift (m, 1, 2) ...
%!        & circshift (m, -1, 2) & circshift (m, 1, 3) & circshift (m, -1, 3);
%!endfunction

%!test
%! ## Same seed, same library; another seed, another library; subjects differ.
%! [image, labelmap] = ellipsoid_fixture ();
%! [a, la] = sylva_atlas_library (image, labelmap, [2 2 3], 2, "seed", 7);
%! [b, lb] = sylva_atlas_library (image, labelmap, [2 2 3], 2, "seed", 7);
%! [c, lc] = sylva_atlas_library (image, labelmap, [2 2 3], 2, "seed", 8);
%! assert (isequal (a, b) && isequal (la, lb));
%! assert (! isequal (a{1}, c{1}));
%! assert (! isequal (la{1}, la{2}));
%! assert (class (a{1}), "single");
%! assert (class (la{1}), "uint8");
%! assert (size (a{2}), size (image));

%!test
%! ## Without intensity change the image and labels move together. By
%! ## nearest neighbour every voxel keeps its label's intensity exactly
%! ## (voxels mapped from outside the volume are 0 in both); linearly, the
%! ## interior of each label does, up to the blur at its edge. The labelled
%! ## volume changes by a few voxels only.
%! [image, labelmap] = ellipsoid_fixture ();
%! for method = {"nearest", "linear"}
%!   [im, lab] = sylva_atlas_library (image, labelmap, [2 2 3], 3, "gain", [1 1], ...
%!                                    "gamma", [1 1], "bias", 0, "noise", 0,
%!                                    "interpolation", method{1});
%!   for s = 1:3
%!     if (strcmp (method{1}, "nearest"))
%!       inside = im{s} > 0;
%!       assert (im{s}(inside), single (50 * double (lab{s}(inside)) + 20));
%!     else
%!       interior = erode_cross (lab{s} == 2);
%!       assert (nnz (interior) > 0);
%!       values = im{s}(interior);
%!       assert (median (values), single (120), 1e-3);
%!       assert (all (abs (values - 120) < 25));
%!     endif
%!     assert (abs (nnz (lab{s}) - nnz (labelmap)) < 0.25 * nnz (labelmap));
%!     assert (isequal (unique (lab{s})', uint8 ([0 1 2])));
%!   endfor
%! endfor

%!test
%! ## The caller's random state is left as it was.
%! [image, labelmap] = ellipsoid_fixture ();
%! rand ("state", 3);
%! expected = rand ();
%! rand ("state", 3);
%! sylva_atlas_library (image, labelmap, [1 1 1], 1);
%! assert (rand (), expected);

%!error <one size> sylva_atlas_library (ones (4, 4, 4), ones (4, 4, 3), [1 1 1], 1)
%!error <'interpolation'> sylva_atlas_library (ones (4, 4, 4), ones (4, 4, 4), [1 1 1], 1, "interpolation", "cubic")
%!error <SPACING> sylva_atlas_library (ones (4, 4, 4), ones (4, 4, 4), [1 1], 1)
