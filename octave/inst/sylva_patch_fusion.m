## -*- texinfo -*-
## @deftypefn  {} {@var{share} =} sylva_patch_fusion (@var{target}, @var{images}, @var{labelmaps}, @var{labels})
## @deftypefnx {} {@var{share} =} sylva_patch_fusion (@dots{}, @var{name}, @var{value}, @dots{})
## Patch-based label fusion: for each voxel of the 3-D image @var{target}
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
## two voxels is the mean squared difference of the
## (2 @code{patch} + 1)^3 patches around them (@code{patch}, default 1), and
## the weight is exp (-distance / h), with h the smallest distance found for
## that target voxel (at least 1e-4).
##
## @var{share} has the size of @var{target} with one more axis, one slice
## per label, each between 0 and 1; a voxel where no atlas carries a label
## has share 0 for it.
## @seealso{sylva_atlas_prior, sylva_majority_vote, sylva_voxel_features, sylva_segment}
## @end deftypefn

## Non-local, patch-based weighting of the atlas labels around each voxel.
function share = sylva_patch_fusion (target, images, labelmaps, labels, varargin)
  if (nargin < 4)
    print_usage ();
  endif
  caller = "sylva_patch_fusion";
  shape = size (target);
  if (! isnumeric (target) || ndims (target) != 3 || ! iscell (images) || isempty (images)
      || ! iscell (labelmaps) || numel (images) != numel (labelmaps)
      || ! all (cellfun (@(v) isequal (size (v), shape), [images(:); labelmaps(:)])))
    error ([caller ":badArgument"],
           "%s: TARGET must be 3-D and IMAGES and LABELMAPS cells of arrays of its size", caller);
  endif
  opts = parse_options (caller, struct ("search", 1, "patch", 1), varargin);
  search = check_count (caller, "search", opts.search, 0);
  patch = check_count (caller, "patch", opts.patch, 0);
  smallest_h = 1e-4;

  target = single (target);
  box = ones (2 * patch + 1, 1, "single") / (2 * patch + 1);
  patch_mean = @(v) convn (convn (convn (v, box, "same"), box', "same"),
                           reshape (box, 1, 1, []), "same");
  [si, sj, sk] = ndgrid (-search:search);
  shifts = [si(:), sj(:), sk(:)];
  ## Each atlas is padded with zeros once; a shift is then a window of it.
  inner = arrayfun (@(n) search + (1:n), shape, "UniformOutput", false);
  window = @(padded, shift) padded(inner{1} - shift(1), inner{2} - shift(2),
                                   inner{3} - shift(3));
  count = numel (images) * rows (shifts);
  distances = cell (1, count);
  moved_labels = cell (1, count);
  nearest = inf (shape, "single");
  n = 0;
  for a = 1:numel (images)
    padded_image = zeros (shape + 2 * search, "single");
    padded_image(inner{:}) = images{a};
    padded_labels = zeros (shape + 2 * search, class (labelmaps{a}));
    padded_labels(inner{:}) = labelmaps{a};
    for s = 1:rows (shifts)
      n += 1;
      distances{n} = patch_mean ((target - window (padded_image, shifts(s, :))) .^ 2);
      moved_labels{n} = window (padded_labels, shifts(s, :));
      nearest = min (nearest, distances{n});
    endfor
  endfor
  h = max (nearest, smallest_h);
  total = zeros (shape, "single");
  votes = repmat ({zeros(shape, "single")}, 1, numel (labels));
  for n = 1:count
    weight = exp (-distances{n} ./ h);
    distances{n} = [];
    total += weight;
    for l = 1:numel (labels)
      votes{l} += weight .* (moved_labels{n} == labels(l));
    endfor
  endfor
  share = double (cat (4, votes{:}) ./ total);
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

%!error <cells of arrays of its size> sylva_patch_fusion (ones (3, 3, 3), {ones(3, 3, 2)}, {ones(3, 3, 2)}, 1)
%!error <unknown option> sylva_patch_fusion (ones (3, 3, 3), {ones(3, 3, 3)}, {ones(3, 3, 3)}, 1, "radius", 1)
