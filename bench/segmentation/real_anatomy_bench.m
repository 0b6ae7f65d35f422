## Runs sylva_segment on the real-anatomy libraries of real_anatomy_library
## with each variant in VARIANTS (a struct array of name and options, the
## options a cell of name/value pairs for sylva_segment) and prints, per
## target and label, the Dice of every variant's forest, of the majority
## vote and of the patch-based fusion alone; writes the table as CSV to
## RESULT_FILE. Returns the table: one row per target, variant and label.
function table = real_anatomy_bench (cases, variants, atlasprep, result_file)
  names = {"caudate", "putamen", "pallidum", "thalamus"};
  labels = 1:4;
  table = struct ("target", {}, "method", {}, "label", {}, "dice", {}, "seconds", {});
  for c = 1:numel (cases)
    entry = cases(c);
    truth = double (image_read (entry.truth));
    for v = 1:numel (variants)
      clock = tic ();
      [seg, ~, ~, details] = sylva_segment (entry.target, entry.images, entry.labelmaps,
                                            "atlasprep", atlasprep, "labels", labels,
                                            "verbose", false, variants(v).options{:});
      seconds = toc (clock);
      methods = {variants(v).name, seg};
      if (v == 1)
        methods(end+1, :) = {"majority vote", details.majority};
        if (isfield (details, "fusion") && ! isempty (details.fusion))
          methods(end+1, :) = {"patch fusion", details.fusion};
        endif
      endif
      for m = 1:rows (methods)
        dice = dice_score (double (methods{m, 2}), truth, labels);
        for l = labels
          table(end+1) = struct ("target", entry.name, "method", methods{m, 1},
                                 "label", names{l}, "dice", dice(l), "seconds", seconds);
        endfor
        printf ("%-12s %-28s %s  mean %.3f  (%.0f s)\n", entry.name, methods{m, 1},
                sprintf ("%6.3f", dice), mean (dice(isfinite (dice))), seconds);
        fflush (stdout);
      endfor
    endfor
  endfor
  write_table (result_file, table);
endfunction

function write_table (file, table)
  fid = fopen (file, "w");
  fprintf (fid, "target,method,label,dice,seconds\n");
  for r = 1:numel (table)
    fprintf (fid, "%s,\"%s\",%s,%.4f,%.1f\n", table(r).target, table(r).method, table(r).label,
             table(r).dice, table(r).seconds);
  endfor
  fclose (fid);
endfunction
