## -*- texinfo -*-
## @deftypefn  {} {@var{result} =} sylva_segmentation_demo (@var{name}, @var{value}, @dots{})
## Segment the brain tissues of a T1 volume with @code{sylva_segment} on a
## synthetic atlas library, and report the overlap with the true labels
## next to that of the majority vote of the same subjects.
##
## The input is Debian's ITK example volume
## @file{KmeansTest_T1UCharRaw.nii.gz} and its label map
## @file{KmeansTest_T1KmeansPrelimSegmentation.nii.gz}, whose labels 4, 5
## and 6 are the three brain tissue classes.  The steps:
##
## @enumerate
## @item read both with @code{image_read};
## @item make @code{subjects} + 1 synthetic subjects with
## @code{sylva_atlas_library} and write them with @code{image_write}; the
## last is the target, whose labels stay hidden until the score;
## @item @code{sylva_segment} segments the target's labels 4, 5 and 6 from
## the library (subject selection, box and crops with atlasprep, features,
## @code{forest_train}, @code{forest_predict}, @code{atlasprep Fill}, and
## the majority vote of the chosen subjects);
## @item Dice of the forest and of the majority vote for each label against
## the hidden labels over the whole grid;
## @item pictures (@code{sylva_segmentation_pictures}).
## @end enumerate
##
## Options:
## @table @code
## @item data_dir
## folder holding the two NIfTI files (required).
## @item atlasprep
## the atlasprep executable ("atlasprep", found on the PATH).
## @item out_dir
## folder for every file the demo writes (a new temporary folder).  Its
## path must not hold blanks, since atlasprep's list files cannot.
## @item subjects
## size of the atlas library (8).
## @item select
## subjects chosen for training (4).
## @item margin
## margin of the bounding box in voxels (3).
## @item samples
## training voxels drawn from each chosen subject (15000).
## @item ntree
## trees of the forest (100).
## @item forest
## further name/value pairs for @code{forest_train}, as a cell (none).
## @item seed
## seed of the library, the training voxels and the forest (1).
## @item pictures
## write the PNG pictures (true).
## @end table
##
## @var{result} holds @code{labels} (the tissue labels), @code{dice} (one
## Dice score per label), @code{mean_dice}, @code{majority_dice},
## @code{majority_mean_dice}, @code{oob_error}, @code{selected} (the chosen
## library subjects), @code{region} (start and size of the crop),
## @code{timings} (step names and seconds), @code{report} (the text printed
## at the end, also written to @file{report.txt}), @code{pictures} and
## @code{out_dir}.  Any failing step raises an error.
## @seealso{sylva_segment, sylva_atlas_library, sylva_segmentation_pictures, dice_score}
## @end deftypefn

## End-to-end atlas-based segmentation of a real T1 brain volume: a
## synthetic atlas library, sylva_segment, Dice against the hidden labels
## for the forest and the majority vote, pictures.
function result = sylva_segmentation_demo (varargin)
  caller = "sylva_segmentation_demo";
  defaults = struct ("data_dir", "", "atlasprep", "atlasprep", "out_dir", "",
                     "subjects", 8, "select", 4, "margin", 3, "samples", 15000,
                     "ntree", 100, "forest", {{}}, "seed", 1, "pictures", true);
  opts = parse_options (caller, defaults, varargin);
  subjects = check_count (caller, "subjects", opts.subjects, 1);
  select = check_count (caller, "select", opts.select, 1);
  check_count (caller, "ntree", opts.ntree, 1);
  pictures = check_flag (caller, "pictures", opts.pictures);
  if (select > subjects)
    error ([caller ":badOption"], "%s: 'select' cannot exceed 'subjects'", caller);
  endif
  image_file = fullfile (opts.data_dir, "KmeansTest_T1UCharRaw.nii.gz");
  label_file = fullfile (opts.data_dir, "KmeansTest_T1KmeansPrelimSegmentation.nii.gz");
  if (! exist (image_file, "file") || ! exist (label_file, "file"))
    error ([caller ":noData"],
           "%s: the T1 volume and its label map are not in '%s' (scripts/setup.sh unpacks them into data/itk-examples)",
           caller, opts.data_dir);
  endif
  out = opts.out_dir;
  if (isempty (out))
    out = tempname ();
  endif
  if (any (isspace (out)))
    error ([caller ":badOption"], "%s: 'out_dir' must not contain blanks", caller);
  endif
  for folder = {out, fullfile(out, "library")}
    if (! exist (folder{1}, "dir") && ! mkdir (folder{1}))
      error ([caller ":cannotWrite"], "%s: cannot create '%s'", caller, folder{1});
    endif
  endfor
  tissues = [4 5 6];

  ## The atlas library: subjects 1..N, and the target as subject N + 1.
  clock = tic ();
  printf ("[library] %d subjects and a target from the T1 volume\n", subjects);
  fflush (stdout);
  [t1, geometry] = image_read (image_file);
  [images, labelmaps] = sylva_atlas_library (t1, image_read (label_file), geometry.spacing,
                                             subjects + 1, "seed", opts.seed);
  library_images = cell (1, subjects);
  library_labels = cell (1, subjects);
  for s = 1:subjects
    library_images{s} = fullfile (out, "library", sprintf ("subject%02d_t1.mha", s));
    library_labels{s} = fullfile (out, "library", sprintf ("subject%02d_labels.mha", s));
    image_write (library_images{s}, images{s}, geometry);
    image_write (library_labels{s}, labelmaps{s}, geometry);
  endfor
  target_file = fullfile (out, "target_t1.nii.gz");
  image_write (target_file, images{end}, geometry);
  truth = tissue_labels (labelmaps{end}, tissues);
  image_write (fullfile (out, "target_labels_hidden.nii.gz"), uint8 (truth), geometry);
  target_image = double (images{end});
  clear images labelmaps;
  library_seconds = toc (clock);

  forest = [{"ntree", opts.ntree}, opts.forest];
  [seg, model, timings, details] = sylva_segment (
      target_file, library_images, library_labels, "atlasprep", opts.atlasprep,
      "select", select, "margin", opts.margin, "labels", tissues, "samples", opts.samples,
      "seed", opts.seed, "forest", forest, "work_dir", fullfile (out, "work"),
      "output", fullfile (out, "target_segmentation.nii.gz"),
      "majority_output", fullfile (out, "target_majority_vote.nii.gz"));
  timings = [struct("step", "atlas library", "seconds", library_seconds), timings];

  clock = tic ();
  dice = dice_score (double (seg), truth, tissues);
  majority_dice = dice_score (double (details.majority), truth, tissues);
  timings(end+1) = struct ("step", "Dice", "seconds", toc (clock));

  picture_files = {};
  if (pictures)
    clock = tic ();
    printf ("[pictures]\n");
    fflush (stdout);
    picture_files = sylva_segmentation_pictures (out, target_image, truth, double (seg),
                                                 double (details.majority), tissues, model,
                                                 details.feature_names, details.region);
    timings(end+1) = struct ("step", "pictures", "seconds", toc (clock));
  endif

  result.labels = tissues;
  result.dice = dice;
  result.mean_dice = mean (dice);
  result.majority_dice = majority_dice;
  result.majority_mean_dice = mean (majority_dice);
  result.oob_error = model.oob.error;
  result.selected = details.selected;
  result.region = details.region;
  result.timings = timings;
  result.pictures = picture_files;
  result.out_dir = out;
  result.report = report_text (result, model, details.training_voxels);
  fid = fopen (fullfile (out, "report.txt"), "w");
  if (fid < 0)
    error ([caller ":cannotWrite"], "%s: cannot write the report", caller);
  endif
  fputs (fid, result.report);
  fclose (fid);
  printf ("\n%s", result.report);
endfunction

## Tissue labels as they are, every other label as 0.
function labels = tissue_labels (labelmap, tissues)
  labels = round (double (labelmap));
  labels(! ismember (labels, tissues)) = 0;
endfunction

function text = report_text (result, model, voxels)
  lines = {"Segmentation of the target (labels hidden during training)", ...
           "Dice against the hidden labels, over the whole volume:", ...
           "            forest   majority vote"};
  for n = 1:numel (result.labels)
    lines{end+1} = sprintf ("  label %d   %.3f    %.3f", result.labels(n), result.dice(n),
                            result.majority_dice(n));
  endfor
  lines{end+1} = sprintf ("  mean      %.3f    %.3f", result.mean_dice,
                          result.majority_mean_dice);
  lines{end+1} = sprintf ("OOB error of the forest: %.2f%% (%d trees, %d training voxels)",
                          100 * result.oob_error, model.ntree, voxels);
  lines{end+1} = "Time per step:";
  for n = 1:numel (result.timings)
    lines{end+1} = sprintf ("  %-22s %6.1f s", result.timings(n).step,
                            result.timings(n).seconds);
  endfor
  lines{end+1} = sprintf ("  %-22s %6.1f s", "total", sum ([result.timings.seconds]));
  lines{end+1} = sprintf ("Files: %s", result.out_dir);
  for n = 1:numel (result.pictures)
    lines{end+1} = sprintf ("Picture: %s", result.pictures{n});
  endfor
  text = [strjoin(lines, "\n"), "\n"];
endfunction

## The full run is tested by the demo smoke test of the test suite; these
## are the checks made before any work starts.
%!error <are not in> sylva_segmentation_demo ("data_dir", tempname ())
%!error <'select' cannot exceed> sylva_segmentation_demo ("subjects", 2, "select", 3)
%!error <whole numbers of at least 1> sylva_segmentation_demo ("ntree", 0)
%!error <unknown option> sylva_segmentation_demo ("trees", 10)
