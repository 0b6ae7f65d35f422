## image_read_fuzz (FAMILY, RANDOM_SEED, INPUTS, RESULTS, WORK, KEPT, STATUS)
##
## Reads the mutated inputs of one format family through image_read, input
## after input, in this one Octave session: the inputs of the tool's image
## fuzzer (fuzz/ImageMutation.h, made by the module image_fuzz_inputs) for
## the seed folders in FAMILY from RANDOM_SEED, written one at a time into
## the folder WORK (a tmpfs such as /dev/shm keeps that cheap), up to input
## INPUTS - 1.  fuzz/image_read_fuzz.sh runs it, restarts Octave when it dies
## and stops it when a call does not return; run that script, not this
## function.
##
## RESULTS gets one line per input, flushed at once: its number, the index
## of its seed, 1 when it was only cut short, the verdict and the wall time
## of the call in seconds.  A run resumes after the last line there.
## Verdicts: accepted, refused, stopped (the reader ended by a signal,
## contained), timed-out (the reader out of its own time bound, contained),
## and the findings truncated-accepted (an input that is only a seed cut
## short read as anything but the seed's image), inconsistent (an accepted
## image whose array and geometry disagree or are not finite),
## unexpected-error (an error without image_read's identifiers) and hang (a
## call longer than the reader's bounds allow).  The script adds
## octave-died and hang for a call that never returned.  The input of every
## finding, and of every read over 1 s, is copied to KEPT.
##
## Before each input, while the file /tmp/sylva-fuzz.pause exists, it
## sleeps and writes "paused" to STATUS; then it writes "reading N" there,
## so the script times the call alone.  Progress lines go to standard
## output every 1000 inputs and every 60 s.
function image_read_fuzz (family, random_seed, inputs, results, work, kept, status)
  pause_file = "/tmp/sylva-fuzz.pause";
  ## The reader's own bounds: 20 s for the header, 30 s and 1 s per 16 MiB
  ## for the voxels (the inputs hold a few KiB); beyond them and a margin
  ## for a loaded machine, a call that has not returned is a hang.
  hang_seconds = 80;
  slow_read_seconds = 1;
  [~, name] = fileparts (family);

  done = count_lines (results);
  tally = tally_results (results);
  seeds = image_fuzz_inputs ("open", family, random_seed, work, done);
  seed_images = cell (numel (seeds), 2);
  for s = 1:numel (seeds)
    [seed_images{s, 1}, seed_images{s, 2}] = image_read (seeds(s).image);
  endfor
  out = fopen (results, "a");
  if (out < 0)
    error ("image_read_fuzz: cannot append to %s", results);
  endif
  closer = onCleanup (@() fclose (out));

  session_start = tic ();
  paused_seconds = 0;
  session_inputs = 0;
  last_report = tic ();
  for n = done:inputs - 1
    if (exist (pause_file, "file"))
      write_status (status, "paused");
      pause_start = tic ();
      while (exist (pause_file, "file"))
        pause (1);
      endwhile
      paused_seconds += toc (pause_start);
    endif
    [number, seed, truncated_only] = image_fuzz_inputs ("next");
    if (number != n)
      error ("image_read_fuzz: input %d made where %d was due", number, n);
    endif
    write_status (status, sprintf ("reading %d", n));
    call_start = tic ();
    try
      [vol, info] = image_read (seeds(seed).input);
      seconds = toc (call_start);
      verdict = "accepted";
      if (truncated_only && ! (isequal (vol, seed_images{seed, 1})
                               && isequal (info, seed_images{seed, 2})))
        verdict = "truncated-accepted";
      elseif (! consistent (vol, info))
        verdict = "inconsistent";
      endif
    catch err
      seconds = toc (call_start);
      verdict = refusal (err);
    end_try_catch
    if (seconds > hang_seconds)
      verdict = "hang";
    endif
    fprintf (out, "%d %d %d %s %.4f\n", n, seed, truncated_only, verdict, seconds);
    fflush (out);
    tally = count_verdict (tally, verdict, seconds);
    if (is_finding (verdict) || seconds > slow_read_seconds)
      if (is_finding (verdict))
        kept_name = verdict;
      else
        kept_name = "slow-read";
      endif
      copyfile (work, fullfile (kept, sprintf ("%s-%s-%d", kept_name, name, n)));
    endif
    session_inputs += 1;
    if (mod (n + 1, 1000) == 0 || toc (last_report) > 60 || n == inputs - 1)
      report (name, n + 1, inputs, tally, session_inputs,
              toc (session_start) - paused_seconds, paused_seconds);
      last_report = tic ();
    endif
  endfor
  write_status (status, "finished");
endfunction

function lines = count_lines (file)
  text = "";
  if (exist (file, "file"))
    text = fileread (file);
  endif
  lines = sum (text == "\n");
endfunction

## The counts of the results already in the file (a resumed run).
function tally = tally_results (file)
  tally = struct ("accepted", 0, "refused", 0, "stopped", 0, "timed_out", 0,
                  "findings", 0, "slowest", 0);
  if (! exist (file, "file"))
    return;
  endif
  fid = fopen (file, "r");
  columns = textscan (fid, "%f %f %f %s %f");
  fclose (fid);
  for k = 1:numel (columns{4})
    seconds = columns{5}(k);
    if (isnan (seconds))
      seconds = 0;
    endif
    tally = count_verdict (tally, columns{4}{k}, seconds);
  endfor
endfunction

function tally = count_verdict (tally, verdict, seconds)
  switch (verdict)
    case "accepted"
      tally.accepted += 1;
    case "refused"
      tally.refused += 1;
    case "stopped"
      tally.refused += 1;
      tally.stopped += 1;
    case "timed-out"
      tally.refused += 1;
      tally.timed_out += 1;
    otherwise
      tally.findings += 1;
  endswitch
  tally.slowest = max (tally.slowest, seconds);
endfunction

function finding = is_finding (verdict)
  finding = ! any (strcmp (verdict, {"accepted", "refused", "stopped", "timed-out"}));
endfunction

## How image_read refused: its own identifiers, and the reader's end told
## apart by the words IsolatedCall ends them with.
function verdict = refusal (err)
  if (! any (strcmp (err.identifier, {"sylva_imageio:cannotRead", "sylva_imageio:unsupported"})))
    verdict = "unexpected-error";
  elseif (! isempty (strfind (err.message, "did not finish: it was stopped by signal")))
    verdict = "stopped";
  elseif (! isempty (strfind (err.message, "did not finish: it ran out of time")))
    verdict = "timed-out";
  else
    verdict = "refused";
  endif
endfunction

## An accepted image: as many voxels as its axes give, of the class it
## names, with finite geometry.
function ok = consistent (vol, info)
  dims = info.dims;
  array_dims = size (vol);
  axes = max (numel (dims), numel (array_dims));
  dims(end + 1:axes) = 1;
  array_dims(end + 1:axes) = 1;
  ok = (numel (vol) > 0 && isequal (dims, array_dims) && strcmp (class (vol), info.pixel_type)
        && all (isfinite ([info.spacing(:); info.origin(:); info.direction(:)])));
endfunction

function write_status (file, text)
  fid = fopen (file, "w");
  fputs (fid, text);
  fclose (fid);
endfunction

function report (name, done, inputs, tally, session_inputs, busy_seconds, paused_seconds)
  printf (["%s %s: %d of %d inputs, %d accepted, %d refused (reader stopped by a signal %d, " ...
           "reader out of time %d), findings %d, slowest read %.2f s, %.1f inputs/s, " ...
           "paused %d s\n"],
          strftime ("%Y-%m-%d %H:%M:%S", localtime (time ())), name, done, inputs,
          tally.accepted, tally.refused, tally.stopped, tally.timed_out, tally.findings,
          tally.slowest, session_inputs / max (busy_seconds, eps), round (paused_seconds));
  fflush (stdout);
endfunction
