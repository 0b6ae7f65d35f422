## -*- texinfo -*-
## @deftypefn  {} {@var{seg} =} sylva_segment (@var{target}, @var{images}, @var{labelmaps})
## @deftypefnx {} {[@var{seg}, @var{model}, @var{timings}, @var{details}] =} sylva_segment (@dots{}, @var{name}, @var{value}, @dots{})
## Segment the image file @var{target} with a random forest trained on an
## atlas library: the image files @var{images} and their label maps
## @var{labelmaps} (cellstrs of paths, entry k of both being subject k, or
## the paths of list files holding them).  Every file may be in any format
## ITK reads; the subjects are expected registered to the target (in its
## physical space), and paths must not hold whitespace, as atlasprep's lists
## cannot.  The target and the subjects are 3-D or 2-D images.
##
## The forest learns from one more subject than the target is given as
## atlases (when the library has one more): each training subject's atlas
## features come from the other subjects of that pool, so that they count as
## many atlas subjects as the target's, and are computed the same way.
##
## The steps:
## @enumerate
## @item each subject's image and label map that is not on the target's
## grid is resampled onto it through ITK (@code{image_resample}): the image
## by linear interpolation, the label map from the nearest voxel, keeping
## its integer type;
## @item @code{atlasprep SubSel} chooses the @code{select} + 1 subjects
## whose images are most similar to the target (normalized mutual
## information); the first @code{select} of them are the target's atlases.
## A 2-D target, or a 3-D one thinner than 4 voxels along an axis, which
## SubSel cannot smooth, is compared with the subjects by normalized mutual
## information of their intensity histograms instead, and the progress text
## says so;
## @item with @code{align} true, each chosen subject's image and label map
## are moved by the whole-voxel translation that best aligns the image to
## the target (@code{sylva_align_translation}, shifts up to
## @code{align_limit} mm);
## @item @code{atlasprep Bounding} boxes the atlases' labels with a
## @code{margin} (clamped to the target's grid) and @code{atlasprep Extract}
## crops the images, the label maps and the target to that box;
## @item @code{sylva_voxel_features} on every crop, with the
## @code{features} asked for;
## @item @code{forest_train} on the training voxels of each subject of the
## pool (class 0 for every voxel outside @code{labels}), seeded with
## @code{seed};
## @item @code{forest_predict} on every voxel of the target's crop; the
## probabilities are averaged over a small neighbourhood (@code{smooth}),
## each voxel takes the label whose probability times the atlas prior (to
## the power @code{prior_weight}) is largest, and @code{atlasprep Fill}
## pastes the result into the target's grid (0 outside the box);
## @item the majority vote of the atlases' label maps
## (@code{sylva_majority_vote}) and the labels of the patch-based fusion
## alone, pasted the same way, as baselines.
## @end enumerate
##
## Options:
## @table @code
## @item atlasprep
## the atlasprep executable ("atlasprep", found on the PATH).
## @item select
## atlases of the target (the smaller of 4 and the library size); at least 2
## for the atlas prior and the fusion.
## @item margin
## margin of the box in voxels (3).
## @item labels
## the labels to segment; every other value is background (default: the
## nonzero values of the chosen subjects' label maps).
## @item samples
## training voxels drawn from each subject's crop (15000).
## @item sampling
## @code{"balanced"} (default) draws the same number of voxels from each
## label and from the background, half of the background's from the band
## within two voxels of a label, so that small structures and boundaries
## are learnt without class weights; @code{"uniform"} draws at random.
## @item prior_weight
## power of the atlas prior in the decision (1); 0 decides by the forest's
## probabilities alone.
## @item smooth
## standard deviation in mm of the Gaussian average of the forest's
## probabilities over neighbouring voxels before the decision (0.5; 0 for
## none); along an axis whose spacing exceeds twice it nothing is averaged.
## @item seed
## seed of every random step: the training voxels and the forest (1).  The
## same seed gives the same labels; the caller's random state is left as it
## was.
## @item forest
## a cell of name/value pairs passed on to @code{forest_train}
## (@code{@{"ntree", 100@}}).
## @item features
## the feature groups of @code{sylva_voxel_features}
## (@code{@{"intensity", "local", "texture", "prior", "fusion", "position"@}}).
## @item radii
## radii of the local statistics in voxels ([1 2 4]).
## @item search, patch
## search and patch radius of the patch-based fusion in voxels (2, 1): one
## number is the radius along the axes of the finest spacing, and along a
## coarser axis the most voxels that reach no farther in mm, so that slices
## of 2 mm with pixels of 0.5 mm are searched within their plane, 2 voxels
## each way, and compared by patches of 3 x 3 x 1 voxels.  One number per
## axis is used as it is.
## @item normalize
## normalise each subject's intensities inside the box (true; a cell of
## name/value pairs is passed on to @code{sylva_intensity_normalize}).
## @item align
## align the chosen subjects to the target first (true).
## @item align_limit
## largest shift of the alignment along each axis, in mm (10).
## @item truth
## a label map of the target on its grid: the Dice score of each label of
## the forest, the majority vote and the fusion are reported (none).
## @item output
## file to write the segmentation to, on the target's grid, with integer
## voxels (none).
## @item majority_output
## file to write the majority vote to, likewise (none).
## @item work_dir
## folder for the lists, region and crops; without it a temporary folder
## is used and removed at the end.
## @item verbose
## print each step, the progress of long ones with the time left, the
## label volumes and the Dice scores (true).
## @end table
##
## @var{seg} is the label volume on the target's grid (integer class), with
## the voxel order of @code{image_read}.  @var{model} is the forest.
## @var{timings} is a struct array of step names and seconds.
## @var{details} holds @code{majority} (the majority vote on the target's
## grid), @code{fusion} (the labels of the patch-based fusion alone, empty
## without the fusion features), @code{labels}, @code{selected} (indices of
## the target's atlases, most similar first), @code{training_subjects}
## (indices of the pool), @code{region} (0-based start and size of the
## box), @code{feature_names}, @code{training_voxels}, @code{oob_error},
## @code{volumes} (of each label of @var{seg} in mm^3 or mm^2), @code{dice}
## (with @code{truth}: one row each for the forest, the majority vote and
## the fusion, one column per label; empty without) and @code{work_dir}
## (empty when removed).  A failing step raises an error.
## @seealso{sylva_segmentation_demo, sylva_voxel_features, sylva_majority_vote, forest_train, image_read}
## @end deftypefn

## Atlas-based segmentation with a random forest: subject selection,
## alignment, bounding box and crops by atlasprep, voxel features, training,
## prediction pasted back into the target's grid, and the majority-vote
## baseline.
function [seg, model, timings, details] = sylva_segment (target, images, labelmaps, varargin)
  if (nargin < 3)
    print_usage ();
  endif
  caller = "sylva_segment";
  images = path_list (caller, "IMAGES", images);
  labelmaps = path_list (caller, "LABELMAPS", labelmaps);
  if (! ischar (target) || ! isrow (target) || any (isspace (target)))
    error ([caller ":badArgument"], "%s: TARGET must be a path without whitespace", caller);
  endif
  if (numel (images) != numel (labelmaps) || isempty (images))
    error ([caller ":badArgument"],
           "%s: IMAGES and LABELMAPS must name the same number of subjects, at least 1", caller);
  endif
  defaults = struct ("atlasprep", "atlasprep", "select", min (4, numel (images)),
                     "margin", 3, "labels", [], "samples", 15000, "sampling", "balanced",
                     "seed", 1, "forest", {{"ntree", 100}},
                     "features", {{"intensity", "local", "texture", "prior", "fusion", ...
                                   "position"}},
                     "radii", [1 2 4], "search", 2, "patch", 1, "normalize", true,
                     "prior_weight", 1, "smooth", 0.5, "align", true,
                     "align_limit", 10, "truth", "", "output", "",
                     "majority_output", "", "work_dir", "", "verbose", true);
  opts = parse_options (caller, defaults, varargin);
  select = check_count (caller, "select", opts.select, 1);
  margin = check_count (caller, "margin", opts.margin, 0);
  samples = check_count (caller, "samples", opts.samples, 1);
  verbose = check_flag (caller, "verbose", opts.verbose);
  align = check_flag (caller, "align", opts.align);
  if (! isnumeric (opts.align_limit) || ! isscalar (opts.align_limit)
      || ! (opts.align_limit >= 0))
    error ([caller ":badOption"], "%s: 'align_limit' must be a distance in mm", caller);
  endif
  if (! isscalar (select) || select > numel (images))
    error ([caller ":badOption"], "%s: 'select' must be one number, at most the %d subjects",
           caller, numel (images));
  endif
  if (! iscell (opts.forest) || mod (numel (opts.forest), 2) != 0)
    error ([caller ":badOption"], "%s: 'forest' must be a cell of name/value pairs", caller);
  endif
  if (! any (strcmp (opts.sampling, {"balanced", "uniform"})))
    error ([caller ":badOption"], "%s: 'sampling' must be \"balanced\" or \"uniform\"", caller);
  endif
  for name = {"prior_weight", "smooth"}
    value = opts.(name{1});
    if (! isnumeric (value) || ! isscalar (value) || ! (value >= 0))
      error ([caller ":badOption"], "%s: '%s' must be a number >= 0", caller, name{1});
    endif
  endfor
  features = opts.features;
  if (ischar (features))
    features = {features};
  endif
  if (any (ismember (features, {"prior", "fusion"})) && select < 2)
    error ([caller ":badOption"],
           "%s: the 'prior' and 'fusion' features need at least 2 chosen subjects ('select')",
           caller);
  endif
  if (! isempty (opts.labels) && (! isnumeric (opts.labels) || any (opts.labels(:) == 0)))
    error ([caller ":badOption"], "%s: 'labels' must be nonzero numbers", caller);
  endif
  if (! exist (target, "file"))
    error ([caller ":noFile"], "%s: the target '%s' does not exist", caller, target);
  endif

  [work, remove_work] = work_folder (caller, opts.work_dir);
  if (remove_work)
    cleanup = onCleanup (@() remove_folder (work));
  endif
  exe = opts.atlasprep;
  ## The subjects the forest learns from: one more than the atlases of the
  ## target when the library has it, so that every training subject's atlas
  ## features count as many atlas subjects as the target's do.
  pool = min (select + 1, numel (images));
  steps = step_tracker (verbose, 7 + align);

  [target_image, target_info] = image_read (target);
  dim = numel (target_info.dims);
  if (dim != 2 && dim != 3)
    error ([caller ":badImage"], "%s: the target '%s' is not a 2-D or 3-D image", caller, target);
  endif
  opts.search = radius_along_axes (caller, "search", opts.search, target_info.spacing);
  opts.patch = radius_along_axes (caller, "patch", opts.patch, target_info.spacing);
  steps = step_begin (steps, "the %d subjects on the target's grid", numel (images));
  thin = dim != 3 || any (target_info.dims < smallest_subsel_extent ());
  [images_on_grid, labelmaps_on_grid, moved, volumes] = onto_target_grid (caller, work, images,
                                                                          labelmaps, target_info,
                                                                          thin, steps);
  say (steps, "      %d resampled (images linearly, label maps from the nearest voxel)\n",
       nnz (moved));
  steps = step_end (steps, "target grid");
  if (! thin)
    steps = step_begin (steps, "atlasprep SubSel: the %d of %d subjects most like the target",
                        pool, numel (images));
    [pool_images, pool_labels, selected] = select_subjects (caller, exe, work, target,
                                                            images_on_grid,
                                                            labelmaps_on_grid, pool);
  else
    steps = step_begin (steps, ["normalized mutual information: the %d of %d subjects most ", ...
                                "like the target (atlasprep SubSel takes 3-D images at least ", ...
                                "%d voxels along every axis)"],
                        pool, numel (images), smallest_subsel_extent ());
    selected = nmi_ranking (target_image, volumes)(1:pool);
    clear volumes;
    pool_images = images_on_grid(selected);
    pool_labels = labelmaps_on_grid(selected);
  endif
  say (steps, "      chosen: %s\n", mat2str (selected));
  steps = step_end (steps, "SubSel");

  if (align)
    limit = round (opts.align_limit ./ target_info.spacing);
    steps = step_begin (steps,
                        "aligning the chosen subjects to the target (shifts up to %s voxels)",
                        mat2str (limit));
    [pool_images, pool_labels] = align_subjects (caller, work, target_image, pool_images,
                                                 pool_labels, target_info, limit, steps);
    steps = step_end (steps, "alignment");
  endif
  clear target_image;

  steps = step_begin (steps, "atlasprep Bounding (margin %d) and Extract", margin);
  labels = opts.labels(:)';
  if (isempty (labels))
    labels = labels_of (pool_labels);
  endif
  atlases = 1:select;
  [start, extent, region_file] = atlas_box (caller, exe, work, pool_labels(atlases), labels,
                                            margin, target_info.dims);
  say (steps, "      labels %s; box start %s, size %s\n", mat2str (labels), mat2str (start),
       mat2str (extent));
  crops = crop_all (caller, exe, dim, work, region_file, [pool_images, pool_labels, {target}]);
  steps = step_end (steps, "Bounding + Extract");

  steps = step_begin (steps, "voxel features of the %d crops (%d voxels each)", pool + 1,
                      prod (extent));
  subject_labels = cell (1, pool);
  crop_images = cell (1, pool + 1);
  for s = 1:pool
    subject_labels{s} = class_labels (image_read (crops{pool + s}), labels);
    crop_images{s} = image_read (crops{s});
  endfor
  crop_images{end} = image_read (crops{end});
  shape = size (crop_images{end});
  fusion = fusion_source (features, crop_images, opts);
  spacing = [target_info.spacing(:)', ones(1, 3 - dim)];
  feature_opts = {"features", features, "radii", opts.radii, "normalize", opts.normalize};
  saved_state = rand ("state");
  restore_state = onCleanup (@() rand ("state", saved_state));
  rand ("state", opts.seed);
  ## Every training subject's atlas features come from the other subjects of
  ## the pool, as the target's come from its atlases; they are computed at
  ## the sampled voxels only.
  train_x = cell (pool, 1);
  train_y = cell (pool, 1);
  for s = 1:pool
    take = training_voxels (subject_labels{s}, samples, opts.sampling);
    others = [1:s-1, s+1:pool];
    atlas = atlas_features (features, fusion, s, others, subject_labels, labels, opts, take);
    [train_x{s}, feature_names] = sylva_voxel_features (crop_images{s}, spacing,
                                                        feature_opts{:}, atlas.options{:},
                                                        "voxels", take);
    train_y{s} = subject_labels{s}(take)(:);
    say (steps, "      subject %d of %d%s\n", s, pool, time_left (steps, s, pool));
  endfor
  train_x = vertcat (train_x{:});
  train_y = vertcat (train_y{:});
  atlas = atlas_features (features, fusion, pool + 1, atlases, subject_labels, labels, opts, []);
  target_x = sylva_voxel_features (crop_images{end}, spacing, feature_opts{:},
                                   atlas.options{:});
  clear crop_images fusion;
  steps = step_end (steps, "features");

  steps = step_begin (steps, "forest_train on %d voxels, %d features", rows (train_x),
                      columns (train_x));
  ## Verbose: forest_train's own progress once the training is expected to
  ## take over 10 s (in one call, where printing every tenth costs a merge).
  forest_verbosity = {[], false}{2 - verbose};
  model = forest_train (train_x, train_y, "seed", opts.seed, "verbose", forest_verbosity,
                        opts.forest{:});
  say (steps, "      OOB error %.2f%%\n", 100 * model.oob.error);
  steps = step_end (steps, "forest_train");

  steps = step_begin (steps, "forest_predict on the %d voxels of the target's crop, atlasprep Fill",
                      rows (target_x));
  probability = predict_in_chunks (model, target_x, labels, steps);
  prior = atlas.prior;
  if (isempty (prior))
    prior = sylva_atlas_prior (subject_labels(atlases), labels);
  endif
  probability = smooth_probabilities (probability, shape, spacing, opts.smooth);
  decided = decide_labels (probability, prior, shape, labels, opts.prior_weight,
                           numel (atlases));
  seg = paste (caller, exe, dim, work, "forest", decided, target, region_file, labels);
  steps = step_end (steps, "forest_predict + Fill");

  steps = step_begin (steps, "majority vote of the %d chosen subjects", select);
  majority = paste (caller, exe, dim, work, "majority",
                    sylva_majority_vote (subject_labels(atlases), labels), target, region_file,
                    labels);
  fused = [];
  if (! isempty (atlas.fusion))
    fused = paste (caller, exe, dim, work, "fusion", fusion_labels (atlas.fusion, shape, labels),
                   target, region_file, labels);
  endif
  steps = step_end (steps, "majority vote");

  if (! isempty (opts.output))
    image_write (opts.output, seg, target_info);
  endif
  if (! isempty (opts.majority_output))
    image_write (opts.majority_output, majority, target_info);
  endif
  details.majority = majority;
  details.fusion = fused;
  details.labels = labels;
  details.selected = selected(atlases);
  details.training_subjects = selected;
  details.region = [start; extent];
  details.feature_names = feature_names;
  details.training_voxels = rows (train_x);
  details.oob_error = model.oob.error;
  details.volumes = label_volumes (seg, labels, target_info.spacing);
  details.dice = [];
  if (! isempty (opts.truth))
    details.dice = truth_dice (caller, opts.truth, {seg, majority, fused}, labels);
  endif
  report (steps, labels, details);
  details.work_dir = work;
  if (remove_work)
    details.work_dir = "";
  endif
  timings = steps.timings;
endfunction

## A cellstr of paths, or the paths of a list file.
function paths = path_list (caller, what, value)
  if (ischar (value) && isrow (value))
    value = sylva_read_list (value);
  endif
  if (! iscellstr (value) || any (cellfun (@(p) isempty (p) || any (isspace (p)), value)))
    error ([caller ":badArgument"],
           "%s: %s must be a cellstr of paths without whitespace, or a list file", caller, what);
  endif
  paths = value(:)';
endfunction

function [work, remove_work] = work_folder (caller, work)
  remove_work = isempty (work);
  if (remove_work)
    work = tempname ();
  endif
  if (! ischar (work) || any (isspace (work)))
    error ([caller ":badOption"], "%s: 'work_dir' must be a path without whitespace", caller);
  endif
  if (! exist (work, "dir") && ! mkdir (work))
    error ([caller ":cannotWrite"], "%s: cannot create '%s'", caller, work);
  endif
endfunction

function [chosen_images, chosen_labels, selected] = select_subjects (caller, exe, work, target,
                                                                     images, labelmaps, select)
  image_list = fullfile (work, "library_images.txt");
  label_list = fullfile (work, "library_labels.txt");
  sylva_write_list (image_list, images);
  sylva_write_list (label_list, labelmaps);
  chosen_image_list = fullfile (work, "selected_images.txt");
  chosen_label_list = fullfile (work, "selected_labels.txt");
  delete_if_present ({chosen_image_list, chosen_label_list});
  output = run_atlasprep (exe, {"SubSel", "3", image_list, label_list, target, ...
                                sprintf("%d", select), chosen_image_list, chosen_label_list});
  expect_files (caller, "atlasprep SubSel", {chosen_image_list, chosen_label_list}, output);
  chosen_images = sylva_read_list (chosen_image_list);
  chosen_labels = sylva_read_list (chosen_label_list);
  [~, selected] = ismember (chosen_images, images);
  if (numel (chosen_images) != select || numel (chosen_labels) != select || any (selected == 0))
    error ([caller ":stepFailed"], "%s: atlasprep SubSel chose %d subjects instead of %d",
           caller, numel (chosen_images), select);
  endif
endfunction

## The subjects' images and label maps that are not on the target's grid,
## resampled onto it through ITK into the work folder: images by linear
## interpolation, label maps from the nearest voxel in their own integer
## type. Returns the paths of all subjects' files on the target's grid,
## which subjects were resampled and, when KEEP is true, the subjects'
## images on the grid (empty otherwise).
function [images, labelmaps, moved, volumes] = onto_target_grid (caller, work, images,
                                                                 labelmaps, grid, keep, steps)
  moved = false (size (images));
  volumes = cell (size (images));
  for s = 1:numel (images)
    resampled = fullfile (work, sprintf ("resampled%02d", s));
    [images{s}, moved_image, volume] = file_on_grid (caller, images{s}, grid, "linear",
                                                     [resampled "_image.mha"]);
    if (keep)
      volumes{s} = volume;
    endif
    [labelmaps{s}, moved_labels] = file_on_grid (caller, labelmaps{s}, grid, "nearest",
                                                 [resampled "_labels.mha"]);
    moved(s) = moved_image || moved_labels;
    if (moved(s))
      say (steps, "      subject %d resampled%s\n", s, time_left (steps, s, numel (images)));
    endif
  endfor
endfunction

function [file, moved, volume] = file_on_grid (caller, file, grid, method, resampled_file)
  [volume, info] = image_read (file);
  if (numel (info.dims) != numel (grid.dims))
    error ([caller ":badImage"], "%s: '%s' has %d axes, the target %d", caller, file,
           numel (info.dims), numel (grid.dims));
  endif
  moved = ! same_grid (info, grid);
  if (moved)
    volume = image_resample (volume, info, grid, method);
    image_write (resampled_file, volume, grid);
    file = resampled_file;
  endif
endfunction

## Whether two geometries describe one grid, to a millionth of the larger
## of a voxel's size and the origin's distance from 0.
function same = same_grid (a, b)
  same = isequal (a.dims(:), b.dims(:));
  if (same)
    scale = max ([1; abs(b.spacing(:)); abs(b.origin(:))]);
    same = max (abs ([a.spacing(:) - b.spacing(:); a.origin(:) - b.origin(:);
                      a.direction(:) - b.direction(:)])) <= 1e-6 * scale;
  endif
endfunction

## atlasprep SubSel smooths the images before it compares them, which needs
## 3-D images at least this many voxels along every axis.
function n = smallest_subsel_extent ()
  n = 4;
endfunction

## The subjects ordered by the normalized mutual information of their
## images with the target's (most similar first; ties by position), from a
## joint histogram of 32 bins over each image's own range. The images are
## on the target's grid.
function order = nmi_ranking (target_image, images)
  bins = 32;
  score = zeros (1, numel (images));
  a = histogram_bin (target_image, bins);
  for s = 1:numel (images)
    joint = accumarray ([a, histogram_bin(images{s}, bins)], 1, [bins bins]) / numel (a);
    score(s) = (entropy_of (sum (joint, 2)) + entropy_of (sum (joint, 1))) / entropy_of (joint);
  endfor
  [~, order] = sort (-score);
endfunction

## The image in FILE, which must have the size of the target's image.
function image = read_on_grid (caller, file, target_image)
  image = image_read (file);
  if (! isequal (size (image), size (target_image)))
    error ([caller ":badImage"], "%s: '%s' is not on the target's grid", caller, file);
  endif
endfunction

function b = histogram_bin (image, bins)
  v = double (image(:));
  low = min (v);
  range = max (v) - low;
  if (range == 0)
    range = 1;
  endif
  b = min (floor ((v - low) / range * bins) + 1, bins);
endfunction

function h = entropy_of (p)
  p = p(p > 0);
  h = -sum (p .* log (p));
endfunction

## The nonzero values of the label maps.
function labels = labels_of (files)
  labels = [];
  for f = 1:numel (files)
    labels = union (labels, unique (double (image_read (files{f}))(:)'));
  endfor
  labels = labels(labels != 0)(:)';
endfunction

## The box of the labels in the chosen maps, widened by the margin and
## clamped to the target's grid. Bounding's size is the distance between the
## widened ends, which leaves out the last voxel of the upper margin; it is
## added back.
function [start, extent, region_file] = atlas_box (caller, exe, work, chosen_labels, labels,
                                                   margin, dims)
  label_list = fullfile (work, "box_labels.txt");
  sylva_write_list (label_list, chosen_labels);
  region_file = fullfile (work, "region.txt");
  delete_if_present ({region_file});
  low = sprintf ("%.17g", min (labels) - 0.5);
  high = sprintf ("%.17g", max (labels) + 0.5);
  output = run_atlasprep (exe, {"Bounding", sprintf("%d", numel (dims)), label_list, low, ...
                                high, sprintf("%d", margin), region_file});
  expect_files (caller, "atlasprep Bounding", {region_file}, output);
  [start, extent] = sylva_read_region (region_file, numel (dims));
  if (any (extent < 0))
    error ([caller ":noLabels"], "%s: the chosen label maps hold none of the labels %s",
           caller, mat2str (labels));
  endif
  stop = min (start + extent + 1, dims(:)');
  start = max (start, 0);
  extent = stop - start;
  if (any (extent < 1))
    error ([caller ":badRegion"], "%s: the box of the labels lies outside the target's grid",
           caller);
  endif
  sylva_write_region (region_file, start, extent);
endfunction

## Moves each chosen subject's image and label map by the whole-voxel shift
## that best aligns its image to the target's, and writes them to the work
## folder in the target's grid; returns their paths.
function [aligned_images, aligned_labels] = align_subjects (caller, work, target_image, images,
                                                            labelmaps, target_info, limit, steps)
  aligned_images = images;
  aligned_labels = labelmaps;
  for s = 1:numel (images)
    image = read_on_grid (caller, images{s}, target_image);
    shift = sylva_align_translation (target_image, image, limit);
    say (steps, "      %s moved by %s voxels%s\n", images{s}, mat2str (shift),
         time_left (steps, s, numel (images)));
    aligned_images{s} = fullfile (work, sprintf ("aligned%02d_image.mha", s));
    aligned_labels{s} = fullfile (work, sprintf ("aligned%02d_labels.mha", s));
    image_write (aligned_images{s}, sylva_shift_volume (image, shift), target_info);
    image_write (aligned_labels{s}, sylva_shift_volume (image_read (labelmaps{s}), shift),
                 target_info);
  endfor
endfunction

## Crops every file to the box; returns the crops' paths in the same order.
function crops = crop_all (caller, exe, dim, work, region_file, files)
  crops = arrayfun (@(n) fullfile (work, sprintf ("crop%02d.mha", n)), 1:numel (files),
                    "UniformOutput", false);
  delete_if_present (crops);
  pairs = [files; crops];
  list = fullfile (work, "extract.txt");
  sylva_write_list (list, pairs(:)');
  output = run_atlasprep (exe, {"Extract", sprintf("%d", dim), list, region_file});
  expect_files (caller, "atlasprep Extract", crops, output);
endfunction

## The labels asked for as they are, every other value as 0.
function classes = class_labels (labelmap, labels)
  classes = round (double (labelmap));
  classes(! ismember (classes, labels)) = 0;
endfunction

## A radius of the patch-based fusion per axis: one number is the radius
## along the axes of the finest spacing, and along a coarser axis the most
## voxels that reach no farther (the small term absorbs rounding of the
## spacings); one number per axis of the image stays as it is. A 2-D image
## has 0 along the third axis.
function radius = radius_along_axes (caller, name, value, spacing)
  spacing = abs (spacing(:)');
  if (! isnumeric (value) || ! isreal (value) || ! all (value(:) >= 0 & value(:) == fix (value(:)))
      || ! any (numel (value) == [1, numel(spacing)]))
    error ([caller ":badOption"],
           "%s: '%s' must be one radius in voxels or one per axis of the target (%d)", caller,
           name, numel (spacing));
  endif
  radius = double (value(:)');
  if (isscalar (radius))
    radius = floor (radius * min (spacing) ./ spacing + 1e-9);
  endif
  radius(end+1:3) = 0;
endfunction

## The crops on one intensity scale, for patch comparisons; empty when the
## fusion features are not asked for.
function fusion = fusion_source (features, crop_images, opts)
  fusion = {};
  if (any (strcmp (features, "fusion")))
    normalize_opts = {};
    if (iscell (opts.normalize))
      normalize_opts = opts.normalize;
    endif
    fusion = cellfun (@(v) sylva_intensity_normalize (v, normalize_opts{:}), crop_images,
                      "UniformOutput", false);
  endif
endfunction

## The voxels of one subject's crop the forest learns from. "uniform"
## draws them at random; "balanced" draws the same number from each class
## present, so that small structures count as much as large ones, and half
## of the background's share from the band within two voxels of a label,
## where the boundaries are decided.
function take = training_voxels (classes, budget, sampling)
  n = numel (classes);
  if (strcmp (sampling, "uniform"))
    take = randperm (n, min (budget, n))';
    return;
  endif
  present = unique (classes(:))';
  quota = floor (budget / numel (present));
  labelled = classes != 0;
  band = convn (double (labelled), ones (5, 5, 5), "same") > 0;
  groups = [arrayfun(@(c) {find(classes == c)}, present(present != 0)), ...
            {find(band & ! labelled)}, {find(! band)}];
  shares = [repmat(quota, 1, numel (groups) - 2), ceil(quota / 2), floor(quota / 2)];
  take = cell (numel (groups), 1);
  for g = 1:numel (groups)
    members = groups{g};
    take{g} = members(randperm (numel (members), min (shares(g), numel (members))));
  endfor
  take = sort (vertcat (take{:}));
endfunction

## The atlas prior and the patch-based fusion of subject S from the atlas
## subjects ATLASES, as options of sylva_voxel_features (field options);
## the fusion only at VOXELS when they are given (all voxels when empty),
## also in field fusion (empty without the fusion features) and the prior in
## field prior (empty without the prior features).
function atlas = atlas_features (features, fusion, s, atlases, subject_labels, labels, opts,
                                 voxels)
  atlas.options = {"labels", labels};
  atlas.fusion = [];
  atlas.prior = [];
  if (any (strcmp (features, "prior")))
    atlas.prior = sylva_atlas_prior (subject_labels(atlases), labels);
    atlas.options(end+1:end+2) = {"prior", atlas.prior};
  endif
  if (any (strcmp (features, "fusion")))
    atlas.fusion = sylva_patch_fusion (fusion{s}, fusion(atlases), subject_labels(atlases),
                                       labels, "search", opts.search, "patch", opts.patch,
                                       "voxels", voxels);
    atlas.options(end+1:end+2) = {"fusion", atlas.fusion};
  endif
endfunction

## The forest's class probabilities of the rows of X, one column per
## element of [0, LABELS] (0 for a class the forest never saw).
function probability = predict_in_chunks (model, X, labels, steps)
  chunk = 100000;
  [known, column] = ismember (model.classes(:)', [0, labels]);
  probability = zeros (rows (X), numel (labels) + 1);
  for first = 1:chunk:rows (X)
    last = min (first + chunk - 1, rows (X));
    [~, forest_probability] = forest_predict (model, X(first:last, :));
    probability(first:last, column(known)) = forest_probability(:, known);
    say (steps, "      %3.0f%%%s\n", 100 * last / rows (X), time_left (steps, last, rows (X)));
  endfor
endfunction

## Each class's probability map (columns of PROBABILITY over a crop of size
## SHAPE) averaged with Gaussian weights of standard deviation SIGMA mm out
## to two of them, over the voxels inside the crop: neighbouring voxels
## share their evidence, which removes isolated labels and smooths
## boundaries. Along an axis whose spacing exceeds two SIGMA nothing is
## averaged. SIGMA 0 leaves the probabilities as they are.
function probability = smooth_probabilities (probability, shape, spacing, sigma)
  if (sigma == 0)
    return;
  endif
  shape(end+1:3) = 1;
  weights = 1;
  for axis = 1:3
    reach = floor (2 * sigma / spacing(axis));
    along = exp (-((-reach:reach) * spacing(axis)) .^ 2 / (2 * sigma ^ 2));
    weights = weights .* reshape (along, [ones(1, axis - 1), numel(along), 1]);
  endfor
  inside = convn (ones (shape), weights, "same");
  for c = 1:columns (probability)
    map = convn (reshape (probability(:, c), shape), weights, "same") ./ inside;
    probability(:, c) = map(:);
  endfor
endfunction

## The label of each voxel of the crop: the one whose forest probability
## times the atlas prior raised to WEIGHT is largest. The forest learns from
## balanced classes, so its probabilities lack the classes' frequencies; the
## prior of the ATLASES subjects brings them back, voxel by voxel. Half a
## vote is added to every class of the prior, so that no class the forest
## finds is ruled out where no atlas has it.
function decided = decide_labels (probability, prior, shape, labels, weight, atlases)
  classes = numel (labels) + 1;
  prior = reshape (prior, rows (probability), numel (labels));
  prior = [max(1 - sum (prior, 2), 0), prior];
  prior = (atlases * prior + 0.5) / (atlases + 0.5 * classes);
  [~, winner] = max (probability .* prior .^ weight, [], 2);
  candidates = [0, labels(:)'];
  decided = reshape (candidates(winner), shape);
endfunction

## The labels of the patch-based fusion alone: the label with the largest
## share, background where no label's share beats the rest.
function decided = fusion_labels (share, shape, labels)
  share = reshape (share, prod (shape), numel (labels));
  [~, winner] = max ([1 - sum(share, 2), share], [], 2);
  candidates = [0, labels(:)'];
  decided = reshape (candidates(winner), shape);
endfunction

## Pastes a label crop into the target's grid with atlasprep Fill.
function full = paste (caller, exe, dim, work, name, crop, target, region_file, labels)
  crop_file = fullfile (work, [name "_crop.mha"]);
  full_file = fullfile (work, [name ".mha"]);
  delete_if_present ({full_file});
  image_write (crop_file, single (crop));
  output = run_atlasprep (exe, {"Fill", sprintf("%d", dim), crop_file, target, region_file, ...
                                full_file});
  expect_files (caller, "atlasprep Fill", {full_file}, output);
  full = cast (round (image_read (full_file)), label_class (labels));
endfunction

## The smallest integer class holding 0 and every label.
function name = label_class (labels)
  name = "int32";
  if (all (labels >= 0 & labels <= intmax ("uint8")))
    name = "uint8";
  elseif (all (labels >= intmin ("int16") & labels <= intmax ("int16")))
    name = "int16";
  endif
endfunction

function expect_files (caller, step, files, output)
  missing = files(! cellfun (@(f) exist (f, "file") == 2, files));
  if (! isempty (missing))
    error ([caller ":stepFailed"], "%s: %s did not write %s:\n%s", caller, step,
           strjoin (missing, ", "), output);
  endif
endfunction

function delete_if_present (files)
  for k = 1:numel (files)
    if (exist (files{k}, "file"))
      delete (files{k});
    endif
  endfor
endfunction

function remove_folder (folder)
  confirm_recursive_rmdir (false, "local");
  rmdir (folder, "s");
endfunction

## Step bookkeeping: numbered step titles, the seconds of each step, and
## an estimate of the time left inside long steps.
function steps = step_tracker (verbose, total)
  steps = struct ("verbose", verbose, "total", total, "done", 0, "clock", [],
                  "timings", struct ("step", {}, "seconds", {}));
endfunction

function steps = step_begin (steps, title, varargin)
  steps.done += 1;
  steps.clock = tic ();
  say (steps, ["[%d/%d] " title "\n"], steps.done, steps.total, varargin{:});
endfunction

function steps = step_end (steps, name)
  steps.timings(end+1) = struct ("step", name, "seconds", toc (steps.clock));
endfunction

function say (steps, varargin)
  if (steps.verbose)
    printf (varargin{:});
    fflush (stdout);
  endif
endfunction

## ", about N s left" after DONE of TOTAL parts of the current step, once
## the step has run for more than two seconds; empty before.
function text = time_left (steps, done, total)
  elapsed = toc (steps.clock);
  text = "";
  if (elapsed > 2 && done < total)
    text = sprintf (", about %.0f s left", elapsed * (total - done) / done);
  endif
endfunction

## Volume of each label in mm^3.
function volumes = label_volumes (seg, labels, spacing)
  volumes = arrayfun (@(l) nnz (seg == l), labels) * prod (spacing);
endfunction

## Dice of each segmentation in SEGS (forest, majority vote, fusion; empty
## ones skipped) against the truth file, one row per segmentation.
function dice = truth_dice (caller, truth_file, segs, labels)
  truth = double (image_read (truth_file));
  dice = NaN (numel (segs), numel (labels));
  for k = 1:numel (segs)
    if (! isempty (segs{k}))
      if (! isequal (size (segs{k}), size (truth)))
        error ([caller ":badImage"], "%s: the truth '%s' is not on the target's grid", caller,
               truth_file);
      endif
      dice(k, :) = dice_score (double (segs{k}), truth, labels);
    endif
  endfor
endfunction

function report (steps, labels, details)
  say (steps, "      label volumes (mm^3):%s\n", sprintf (" %g: %.0f", [labels; details.volumes]));
  names = {"forest", "majority vote", "patch fusion"};
  for k = 1:rows (details.dice)
    if (! all (isnan (details.dice(k, :))))
      say (steps, "      Dice %-14s%s  mean %.3f\n", names{k},
           sprintf (" %g: %.3f", [labels; details.dice(k, :)]), mean (details.dice(k, :)));
    endif
  endfor
endfunction

## The whole pipeline is tested end to end on small synthetic files by the
## Octave test suite (it needs the atlasprep tool); these are the checks made
## before any step runs.
%!error <same number of subjects> sylva_segment ("t.nii", {"a.nii"}, {"a.nii", "b.nii"})
%!error <without whitespace> sylva_segment ("t.nii", {"a b.nii"}, {"l.nii"})
%!error <at most the 1 subjects> sylva_segment ("t.nii", {"a.nii"}, {"l.nii"}, "select", 2)
%!error <'smooth' must be a number> sylva_segment ("t.nii", {"a.nii"}, {"l.nii"}, "smooth", -1)
%!error <need at least 2 chosen> sylva_segment ("t.nii", {"a.nii"}, {"l.nii"}, "select", 1)
%!error <name/value pairs> sylva_segment ("t.nii", {"a.nii"}, {"l.nii"}, "forest", {"ntree"})
%!error <does not exist> sylva_segment (tempname (), {"a.nii"}, {"l.nii"}, "features", {"intensity"})
%!error <unknown option> sylva_segment ("t.nii", {"a.nii"}, {"l.nii"}, "trees", 3)
