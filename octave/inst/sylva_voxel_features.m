## -*- texinfo -*-
## @deftypefn  {} {[@var{F}, @var{names}] =} sylva_voxel_features (@var{vol})
## @deftypefnx {} {[@var{F}, @var{names}] =} sylva_voxel_features (@var{vol}, @var{spacing})
## Compute one row of features per voxel of the 3-D volume @var{vol}.
##
## The intensities are first divided by their 98th percentile, so that
## images that differ by a gain give the same features.  The columns of
## @var{F} are: the scaled intensity; its mean over a 3 x 3 x 3 and over a
## 7 x 7 x 7 neighbourhood (means of the voxels inside the volume only);
## the gradient magnitude per mm (@var{spacing}, three values in mm,
## defaults to 1); and the voxel's position i, j, k (1-based).  Row r of
## @var{F} describes voxel @code{@var{vol}(r)}.  @var{names} is a 1 x 7
## cellstr naming the columns.
## @seealso{sylva_segmentation_demo, forest_train}
## @end deftypefn

## Per-voxel features of a 3-D image for voxel classification: intensity,
## local means at two scales, gradient magnitude and position, one row per
## voxel in the image's own (column-major) voxel order.
function [F, names] = sylva_voxel_features (vol, spacing)
  if (nargin < 1)
    print_usage ();
  endif
  if (nargin < 2)
    spacing = [1 1 1];
  endif
  if (! isnumeric (vol) || ! isreal (vol) || ndims (vol) > 3 || isempty (vol))
    error ("sylva_voxel_features:badImage",
           "sylva_voxel_features: VOL must be a non-empty real 2-D or 3-D array");
  endif
  if (! isnumeric (spacing) || numel (spacing) != 3 || any (! (spacing(:) > 0)))
    error ("sylva_voxel_features:badSpacing",
           "sylva_voxel_features: SPACING must hold 3 positive numbers");
  endif
  small_scale = 3;
  large_scale = 7;
  scale_percentile = 0.98;

  vol = double (vol);
  scale = quantile (vol(:), scale_percentile);
  if (scale > 0)
    vol /= scale;
  endif
  ## Octave's gradient takes the spacing of columns (axis j) first.
  [gj, gi, gk] = gradient (vol, spacing(2), spacing(1), spacing(3));
  gradient_norm = sqrt (gi .^ 2 + gj .^ 2 + gk .^ 2);
  mean_small = local_mean (vol, small_scale);
  mean_large = local_mean (vol, large_scale);
  [ii, jj, kk] = ndgrid (1:rows (vol), 1:columns (vol), 1:size (vol, 3));
  F = [vol(:), mean_small(:), mean_large(:), gradient_norm(:), ii(:), jj(:), kk(:)];
  names = {"intensity", "mean_3", "mean_7", "gradient", "i", "j", "k"};
endfunction

## Mean over a width^3 box, counting only the voxels inside the volume.
function m = local_mean (vol, width)
  box = ones (width, 1);
  sums = convn (convn (convn (vol, box, "same"), box', "same"),
                reshape (box, 1, 1, width), "same");
  counts = convn (convn (convn (ones (size (vol)), box, "same"), box', "same"),
                  reshape (box, 1, 1, width), "same");
  m = sums ./ counts;
endfunction

%!test
%! ## Shape, names, positions, and the local means of a known volume.
%! vol = reshape (1:60, 3, 4, 5);
%! [F, names] = sylva_voxel_features (vol, [1 1 1]);
%! assert (size (F), [60 7]);
%! assert (names, {"intensity", "mean_3", "mean_7", "gradient", "i", "j", "k"});
%! [i, j, k] = ind2sub (size (vol), 37);
%! assert (F(37, 5:7), [i j k]);
%! scaled = vol / quantile (vol(:), 0.98);
%! assert (F(:, 1), scaled(:), 1e-12);
%! ## The 3x3x3 mean at an inner voxel, and at a corner (only 8 voxels).
%! inner = sub2ind (size (vol), 2, 2, 2);
%! assert (F(inner, 2), mean (scaled(1:3, 1:3, 1:3)(:)), 1e-12);
%! assert (F(1, 2), mean (scaled(1:2, 1:2, 1:2)(:)), 1e-12);
%! ## vol grows by 1 along i, 3 along j, 12 along k: a constant gradient.
%! g = sqrt (1 + 9 + 144) / quantile (vol(:), 0.98);
%! assert (F(inner, 4), g, 1e-12);

%!test
%! ## A gain change leaves the features unchanged; spacing scales the gradient.
%! vol = rand (6, 5, 4);
%! assert (sylva_voxel_features (3 * vol), sylva_voxel_features (vol), 1e-12);
%! F1 = sylva_voxel_features (vol, [1 1 1]);
%! F2 = sylva_voxel_features (vol, [2 2 2]);
%! assert (F2(:, 4), F1(:, 4) / 2, 1e-12);

%!error <3 positive> sylva_voxel_features (ones (3, 3, 3), [1 1])
%!error <non-empty real> sylva_voxel_features ({})
