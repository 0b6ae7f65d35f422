## -*- texinfo -*-
## @deftypefn  {} {@var{share} =} sylva_patch_fusion (@var{target}, @var{images}, @var{labelmaps}, @var{labels})
## @deftypefnx {} {@var{share} =} sylva_patch_fusion (@dots{}, @var{name}, @var{value}, @dots{})
## Patch-based label fusion: for each voxel of the 2-D or 3-D image @var{target}
## and each element of @var{labels}, the weighted share of the atlas voxels
## near it that carry the label, where an atlas voxel weighs more the more
## the patch around it in its image looks like the patch around the target
## voxel.
##
## @var{images} and @var{labelmaps} are cells of atlas images and label
## maps of the size of @var{target}, aligned to it (for example the crops of
## the chosen subjects).  All images must be on one intensity scale (see
## @code{sylva_intensity_normalize}).  Every atlas voxel within @code{search}
## voxels of the target voxel along each axis (default 1, that is 27
## voxels) takes part, which absorbs small misalignments; the distance of
## two voxels is the mean squared difference of the patches around them,
## of @code{patch} voxels on each side of the centre (default 1: 3 x 3 x 3
## voxels), and the weight is exp (-distance / h), with h the smallest
## distance found for that target voxel (at least 1e-4).  Both radii are one
## number for every axis or one per axis: of slices much thicker than their
## pixels, for example, a patch of [1 1 0] compares the slices' own
## structure without mixing in the neighbouring slices.
##
## @var{share} has the size of @var{target} with one more axis, one slice
## per label, each between 0 and 1; a voxel where no atlas carries a label
## has share 0 for it.  With the option @code{voxels} (linear indices of
## @var{target}) only those voxels are computed, and @var{share} holds one
## row per listed voxel and one column per label.
## @seealso{sylva_atlas_prior, sylva_majority_vote, sylva_voxel_features, sylva_segment}
## @end deftypefn

## Non-local, patch-based weighting of the atlas labels around each voxel.
function share = sylva_patch_fusion (target, images, labelmaps, labels, varargin)
  if (nargin < 4)
    print_usage ();
  endif
  caller = "sylva_patch_fusion";
  shape = size (target);
  if (! isnumeric (target) || ndims (target) > 3 || ! iscell (images) || isempty (images)
      || ! iscell (labelmaps) || numel (images) != numel (labelmaps)
      || ! all (cellfun (@(v) isequal (size (v), shape), [images(:); labelmaps(:)])))
    error ([caller ":badArgument"],
           "%s: TARGET must be 2-D or 3-D and IMAGES and LABELMAPS cells of arrays of its size",
           caller);
  endif
  opts = parse_options (caller, struct ("search", 1, "patch", 1, "voxels", []), varargin);
  search = per_axis (caller, "search", opts.search);
  patch = per_axis (caller, "patch", opts.patch);
  voxels = opts.voxels(:);
  if (! isempty (voxels) && (! isnumeric (voxels) || any (voxels != fix (voxels))
                             || any (voxels < 1) || any (voxels > numel (target))))
    error ([caller ":badOption"], "%s: 'voxels' must hold linear indices of TARGET", caller);
  endif
  ## A 2-D image is one slice of a volume: the search stays in its plane.
  shape(end+1:3) = 1;
  search(3) *= shape(3) > 1;
  [si, sj, sk] = ndgrid (-search(1):search(1), -search(2):search(2), -search(3):search(3));
  shifts = [si(:), sj(:), sk(:)];
  if (isempty (voxels))
    [distances, moved_labels] = whole_volume (single (target), images, labelmaps, shifts,
                                              search, patch);
  else
    [distances, moved_labels] = at_voxels (single (target), images, labelmaps, shifts,
                                           search, patch, voxels);
  endif
  share = weighted_shares (distances, moved_labels, labels);
  if (isempty (voxels))
    share = reshape (share, [shape, numel(labels)]);
  endif
endfunction

## Patch distances and moved labels of every atlas voxel within the search,
## for every voxel of the target: each atlas is padded with zeros once, a
## shift is a window of it, and the patch mean a separable box filter.
function [distances, moved_labels] = whole_volume (target, images, labelmaps, shifts,
                                                   search, patch)
  shape = size (target);
  shape(end+1:3) = 1;
  box = @(axis) ones (2 * patch(axis) + 1, 1, "single") / (2 * patch(axis) + 1);
  patch_mean = @(v) convn (convn (convn (v, box (1), "same"), box (2)', "same"),
                           reshape (box (3), 1, 1, []), "same");
  inner = arrayfun (@(n, r) r + (1:n), shape, search, "UniformOutput", false);
  window = @(padded, shift) padded(inner{1} - shift(1), inner{2} - shift(2),
                                   inner{3} - shift(3));
  distances = cell (1, numel (images) * rows (shifts));
  moved_labels = cell (size (distances));
  n = 0;
  for a = 1:numel (images)
    padded_image = padded_copy (images{a}, shape + 2 * search, inner, "single");
    padded_labels = padded_copy (labelmaps{a}, shape + 2 * search, inner, class (labelmaps{a}));
    for s = 1:rows (shifts)
      n += 1;
      distances{n} = patch_mean ((target - window (padded_image, shifts(s, :))) .^ 2)(:);
      moved_labels{n} = window (padded_labels, shifts(s, :))(:);
    endfor
  endfor
endfunction

## The same for the listed target voxels only: their patches are gathered
## by linear offsets into arrays padded by the search and patch radii. As in
## the box filter of the whole-volume case, patch voxels outside the target
## count as a difference of 0 and the atlas is 0 outside itself.
function [distances, moved_labels] = at_voxels (target, images, labelmaps, shifts, search,
                                                patch, voxels)
  shape = size (target);
  shape(end+1:3) = 1;
  pad = search + patch;
  padded_shape = shape + 2 * pad;
  inner = arrayfun (@(n, r) r + (1:n), shape, pad, "UniformOutput", false);
  offset = @(d) d(:, 1) + padded_shape(1) * (d(:, 2) + padded_shape(2) * d(:, 3));
  [i, j, k] = ind2sub (shape, voxels);
  centres = sub2ind (padded_shape, i + pad(1), j + pad(2), k + pad(3));
  [pi, pj, pk] = ndgrid (-patch(1):patch(1), -patch(2):patch(2), -patch(3):patch(3));
  patch_offsets = offset ([pi(:), pj(:), pk(:)])';
  padded = zeros (padded_shape, "single");
  padded(inner{:}) = target;
  target_patches = padded(centres + patch_offsets);
  padded(:) = 0;
  padded(inner{:}) = 1;
  in_target = padded(centres + patch_offsets);
  distances = cell (1, numel (images) * rows (shifts));
  moved_labels = cell (size (distances));
  n = 0;
  for a = 1:numel (images)
    padded_image = padded_copy (images{a}, padded_shape, inner, "single");
    padded_labels = padded_copy (labelmaps{a}, padded_shape, inner, class (labelmaps{a}));
    for s = 1:rows (shifts)
      n += 1;
      ## moved(x) = atlas(x - shift)
      source = centres - offset (shifts(s, :));
      differences = target_patches - padded_image(source + patch_offsets);
      distances{n} = mean (in_target .* differences .^ 2, 2);
      moved_labels{n} = padded_labels(source);
    endfor
  endfor
endfunction

## A radius given once for every axis or once per axis, as a row of three.
function radius = per_axis (caller, name, value)
  radius = check_count (caller, name, value, 0)';
  if (isscalar (radius))
    radius = repmat (radius, 1, 3);
  elseif (numel (radius) != 3)
    error ([caller ":badOption"], "%s: '%s' must be one radius or one per axis (3)", caller,
           name);
  endif
endfunction

## VOLUME placed at the subscripts INNER of a zero array of PADDED_SHAPE and
## class TYPE: an atlas padded with zeros, so that shifted windows of it
## stay inside the array.
function padded = padded_copy (volume, padded_shape, inner, type)
  padded = zeros (padded_shape, type);
  padded(inner{:}) = volume;
endfunction

## exp (-distance / h)-weighted share of each label, one row per voxel.
function share = weighted_shares (distances, moved_labels, labels)
  smallest_h = 1e-4;
  h = distances{1};
  for n = 2:numel (distances)
    h = min (h, distances{n});
  endfor
  h = max (h, smallest_h);
  total = zeros (size (h), "single");
  votes = zeros (numel (h), numel (labels), "single");
  for n = 1:numel (distances)
    weight = exp (-distances{n} ./ h);
    distances{n} = [];
    total += weight;
    for l = 1:numel (labels)
      votes(:, l) += weight .* (moved_labels{n} == labels(l));
    endfor
  endfor
  share = double (votes ./ total);
endfunction

%!test
%! ## One atlas equal to the target: the labels come back where the patches
%! ## match exactly; a second atlas with other labels but unlike patches
%! ## weighs far less.
%! rand ("state", 1);
%! target = rand (8, 7, 6);
%! labels = 1 + (target > 0.5);
%! other = rand (8, 7, 6);
%! share = sylva_patch_fusion (target, {target, other}, {labels, 3 - labels}, [1 2], "search", 0);
%! assert (size (share), [8 7 6 2]);
%! assert (all ((share(:, :, :, 2) > 0.5)(:) == (labels(:) == 2)));
%! assert (share(:, :, :, 1) + share(:, :, :, 2), ones (8, 7, 6), 1e-6);

%!test
%! ## An atlas moved by one voxel is found within a search of 1, not of 0.
%! target = zeros (12, 12, 12);
%! target(4:8, 5:9, 3:9) = 1;
%! labels = double (target);
%! moved = sylva_shift_volume (target, [1 0 0]);
%! moved_labels = sylva_shift_volume (labels, [1 0 0]);
%! inside = labels == 1;
%! found = sylva_patch_fusion (target, {moved}, {moved_labels}, 1, "search", 1);
%! missed = sylva_patch_fusion (target, {moved}, {moved_labels}, 1, "search", 0);
%! assert (min (found(inside)) > 0.9);
%! assert (min (missed(inside)) < 0.1);

%!test
%! ## Listed voxels get the shares of the whole-volume computation, borders
%! ## included, with the same radius along every axis or radii per axis.
%! rand ("state", 3);
%! target = rand (9, 8, 7);
%! atlases = {rand(9, 8, 7), rand(9, 8, 7)};
%! maps = {round(2 * rand (9, 8, 7)), round(2 * rand (9, 8, 7))};
%! voxels = [1; 37; 250; 504];
%! for radii = {{1, 1}, {[2 1 0], [1 0 2]}}
%!   options = {"search", radii{1}{1}, "patch", radii{1}{2}};
%!   whole = reshape (sylva_patch_fusion (target, atlases, maps, [1 2], options{:}), [], 2);
%!   some = sylva_patch_fusion (target, atlases, maps, [1 2], options{:}, "voxels", voxels);
%!   assert (some, whole(voxels, :), 1e-6);
%! endfor

%!test
%! ## With radii of 0 along the third axis every slice is fused on its own,
%! ## as a 2-D image is.
%! rand ("state", 4);
%! target = rand (9, 8, 3);
%! atlases = {rand(9, 8, 3), rand(9, 8, 3)};
%! maps = {round(2 * rand (9, 8, 3)), round(2 * rand (9, 8, 3))};
%! share = sylva_patch_fusion (target, atlases, maps, [1 2], "search", [1 1 0],
%!                             "patch", [1 1 0]);
%! for k = 1:3
%!   slice = sylva_patch_fusion (target(:, :, k), cellfun (@(a) a(:, :, k), atlases,
%!                                                         "UniformOutput", false),
%!                               cellfun (@(m) m(:, :, k), maps, "UniformOutput", false), [1 2]);
%!   assert (squeeze (share(:, :, k, :)), squeeze (slice), 1e-6);
%! endfor

%!error <one per axis> sylva_patch_fusion (ones (3, 3, 3), {ones(3, 3, 3)}, {ones(3, 3, 3)}, 1, "patch", [1 0])

%!error <linear indices> sylva_patch_fusion (ones (3, 3, 3), {ones(3, 3, 3)}, {ones(3, 3, 3)}, 1, "voxels", 28)
%!error <cells of arrays of its size> sylva_patch_fusion (ones (3, 3, 3), {ones(3, 3, 2)}, {ones(3, 3, 2)}, 1)
%!error <unknown option> sylva_patch_fusion (ones (3, 3, 3), {ones(3, 3, 3)}, {ones(3, 3, 3)}, 1, "radius", 1)

%!test
%! ## A 2-D image is one slice: the search stays in its plane, and an atlas
%! ## equal to the target hands over its labels.
%! target = magic (8);
%! labels = double (target > 32);
%! share = sylva_patch_fusion (target, {target}, {labels}, 1);
%! assert (size (share), [8 8]);
%! assert (share > 0.5, labels > 0);
