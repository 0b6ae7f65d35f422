## The real-anatomy validation of sylva_segment: builds the libraries of
## real_anatomy_library from the inia19 files in DATA_DIR, runs the pipeline
## at its defaults, without the smoothing of the probabilities, and with
## the former decision (uniform training voxels, the forest's probabilities
## alone) on the tuning targets and the held-out targets, and writes
## dice.csv, a summary table (summary.md) and a chart (dice.png) into
## OUT_DIR.
##
## The defaults were chosen on the tuning targets alone: odd levels from 35
## to 63 and level 52. The held-out targets are every level of the form
## 4k + 2 whose slab holds each of the four structures on at least two of
## its slices (34 to 62); levels 42 and 62 were the first held-out pair and
## are also summarised on their own.
function real_anatomy_run (data_dir, work_dir, out_dir, atlasprep)
  variants = struct ("name", {"forest (defaults)", "forest (no smoothing)", ...
                               "forest (uniform voxels, no prior, no smoothing)"},
                     "options", {{}, {"smooth", 0}, ...
                                 {"sampling", "uniform", "prior_weight", 0, "smooth", 0}});
  tuning = [35 37 39 41 43 45 47 49 52 57 61 63];
  held_out_levels = 34:4:62;
  first_pair = [42 62];
  cases = real_anatomy_library (fullfile (data_dir, "inia19-t1-brain.nii.gz"),
                                fullfile (data_dir, "inia19-NeuroMaps.nii.gz"), work_dir,
                                [tuning held_out_levels]);
  if (! exist (out_dir, "dir"))
    mkdir (out_dir);
  endif
  table = real_anatomy_bench (cases, variants, atlasprep, fullfile (out_dir, "dice.csv"));
  level = arrayfun (@(r) str2double (regexp (r.target, "\\d+$", "match", "once")), table);
  parts = {part_of("tuning targets", tuning, level), ...
           part_of("held-out targets", held_out_levels, level), ...
           part_of("the first held-out pair", first_pair, level)};
  summarize (table, parts, fullfile (out_dir, "summary.md"));
  chart (table(ismember (level, held_out_levels)), fullfile (out_dir, "dice.png"));
endfunction

## A part of the summary: its title with the levels it covers, and which
## rows of the table (of levels LEVEL) lie at those levels.
function part = part_of (title, levels, level)
  names = strjoin (arrayfun (@(l) sprintf ("%d", l), levels, "UniformOutput", false), ", ");
  part = {sprintf("%s (levels %s)", title, names), ismember(level, levels)};
endfunction

## Mean Dice per method and label over each part of the targets (PARTS: a
## cell of {title, rows of TABLE}).
function summarize (table, parts, file)
  methods = unique ({table.method}, "stable");
  labels = unique ({table.label}, "stable");
  fid = fopen (file, "w");
  for part = parts
    rows_of = part{1}{2};
    fprintf (fid, "\n%s, mean Dice over the targets:\n\n| method | %s | mean |\n|---|%s---:|\n",
             part{1}{1}, strjoin (labels, " | "), repmat ("---:|", 1, numel (labels)));
    for m = 1:numel (methods)
      means = zeros (1, numel (labels));
      for l = 1:numel (labels)
        pick = rows_of & strcmp ({table.method}, methods{m}) & strcmp ({table.label}, labels{l});
        values = [table(pick).dice];
        means(l) = mean (values(isfinite (values)));
      endfor
      fprintf (fid, "| %s |%s %.3f |\n", methods{m}, sprintf (" %.3f |", means), mean (means));
    endfor
  endfor
  fclose (fid);
  printf ("%s", fileread (file));
endfunction

function chart (table, file)
  warning ("off", "Octave:gnuplot-graphics", "local");
  warning ("off", "print:nogs", "local");
  graphics_toolkit ("gnuplot");
  methods = unique ({table.method}, "stable");
  labels = unique ({table.label}, "stable");
  means = zeros (numel (labels), numel (methods));
  for m = 1:numel (methods)
    for l = 1:numel (labels)
      pick = strcmp ({table.method}, methods{m}) & strcmp ({table.label}, labels{l});
      values = [table(pick).dice];
      means(l, m) = mean (values(isfinite (values)));
    endfor
  endfor
  handle = figure ("visible", "off", "position", [0 0 720 480]);
  bar (means);
  set (gca, "xticklabel", labels);
  ylim ([0.5 1]);
  ylabel ("mean Dice, held-out targets");
  legend (methods, "location", "southoutside");
  title ("inia19 macaque, held-out targets");
  print (handle, "-dpngcairo", "-r100", file);
  close (handle);
endfunction
