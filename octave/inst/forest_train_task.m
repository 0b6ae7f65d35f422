## -*- texinfo -*-
## @deftypefn  {} {} forest_train_task ("train", @var{data_file}, @var{part_dir}, @var{ntree}, @var{nparts}, @var{seed})
## @deftypefnx {} {} forest_train_task ("train", @var{data_file}, @var{part_dir}, @var{ntree}, @var{nparts}, @var{seed}, @var{task})
## @deftypefnx {} {} forest_train_task ("merge", @var{data_file}, @var{part_dir}, @var{model_file})
## One task of a forest trained in parts by separate processes, as the
## tasks of a Slurm array job (@file{scripts/slurm_train.sh}) run it.
##
## @var{data_file} is a file that @code{load} reads, holding the training
## data @code{X} and labels @code{Y} (as for @code{forest_train}) and
## optionally @code{options}, a cell array of @code{forest_train}'s
## name/value options (not @code{seed}, @code{trees} or @code{ntree}).
##
## "train" grows part @var{task} (1..@var{nparts}; by default the array
## task number @env{SLURM_ARRAY_TASK_ID}) of the @var{ntree}-tree forest
## with seed @var{seed}: trees @code{floor ((@var{task}-1) * @var{ntree} /
## @var{nparts}) + 1} to @code{floor (@var{task} * @var{ntree} /
## @var{nparts})}, on @env{SLURM_CPUS_PER_TASK} threads (every core when
## unset), and saves it as @file{part_@var{task}.bin} in @var{part_dir}.
##
## "merge" loads every @file{part_*.bin} of @var{part_dir}, combines them
## with @code{forest_merge} and saves the model as the variable
## @code{model} in @var{model_file} (Octave's binary format).  The model
## is exactly the one of @code{forest_train (X, Y, options@{:@}, "ntree",
## @var{ntree}, "seed", @var{seed})}.
## @seealso{forest_train, forest_merge}
## @end deftypefn

## Runs one task of a forest trained in parts: train a part into a file,
## or merge the files of every part into a model file.
function forest_train_task (command, data_file, part_dir, varargin)
  caller = "forest_train_task";
  if (nargin < 4 || ! ischar (command))
    print_usage ();
  endif
  switch (command)
    case "train"
      if (numel (varargin) < 3 || numel (varargin) > 4)
        print_usage ();
      endif
      [ntree, nparts, seed] = varargin{1:3};
      if (numel (varargin) == 4)
        task = varargin{4};
      else
        task = str2double (getenv ("SLURM_ARRAY_TASK_ID"));
      endif
      train_part (caller, data_file, part_dir, ntree, nparts, seed, task);
    case "merge"
      if (numel (varargin) != 1)
        print_usage ();
      endif
      merge_parts (caller, data_file, part_dir, varargin{1});
    otherwise
      error ([caller ":badCommand"], "%s: the command is \"train\" or \"merge\", not \"%s\"",
             caller, command);
  endswitch
endfunction

function train_part (caller, data_file, part_dir, ntree, nparts, seed, task)
  ntree = check_count (caller, "ntree", ntree, 1);
  nparts = check_count (caller, "nparts", nparts, 1);
  if (! isscalar (ntree) || ! isscalar (nparts) || nparts > ntree)
    error ([caller ":badOption"], "%s: NPARTS must be a number from 1 to NTREE", caller);
  endif
  if (! isscalar (task) || ! (task >= 1 && task <= nparts) || task != fix (task))
    error ([caller ":badTask"],
           "%s: the task number must be 1..%d (argument TASK or SLURM_ARRAY_TASK_ID)",
           caller, nparts);
  endif
  trees = [floor((task - 1) * ntree / nparts) + 1, floor(task * ntree / nparts)];
  threads = str2double (getenv ("SLURM_CPUS_PER_TASK"));
  if (! (threads >= 1))
    threads = nproc ();
  endif
  [X, Y, options] = training_data (caller, data_file);
  started = tic ();
  part = forest_train (X, Y, options{:}, "ntree", ntree, "seed", seed,
                       "trees", trees, "threads", threads);
  save ("-binary", fullfile (part_dir, sprintf ("part_%d.bin", task)), "part");
  printf ("%s: trees %d-%d of %d trained on %d thread(s) in %.1f s\n", caller,
          trees(1), trees(2), ntree, threads, toc (started));
endfunction

function merge_parts (caller, data_file, part_dir, model_file)
  files = dir (fullfile (part_dir, "part_*.bin"));
  if (isempty (files))
    error ([caller ":noParts"], "%s: no part_*.bin in %s", caller, part_dir);
  endif
  parts = cell (1, numel (files));
  for k = 1:numel (files)
    parts{k} = load (fullfile (part_dir, files(k).name)).part;
  endfor
  [X, Y] = training_data (caller, data_file);
  started = tic ();
  if (numel (parts) == 1 && ! strcmp (parts{1}.type, "part"))
    ## One task grew the whole forest: its model needs no merging.
    model = parts{1};
  else
    model = forest_merge (X, Y, parts);
  endif
  save ("-binary", model_file, "model");
  printf ("%s: %d parts merged in %.1f s into %s\n", caller, numel (parts),
          toc (started), model_file);
endfunction

function [X, Y, options] = training_data (caller, data_file)
  data = load (data_file);
  if (! all (isfield (data, {"X", "Y"})))
    error ([caller ":badData"], "%s: %s must hold the variables X and Y", caller, data_file);
  endif
  X = data.X;
  Y = data.Y;
  options = {};
  if (isfield (data, "options"))
    options = data.options;
  endif
  if (! iscell (options))
    error ([caller ":badData"],
           "%s: the variable options of %s must be a cell array of name/value pairs",
           caller, data_file);
  endif
endfunction

%!test
%! ## Three tasks of a 10-tree forest, then the merge: the model of one call.
%! folder = tempname ();
%! mkdir (folder);
%! unwind_protect
%!   randn ("state", 3);
%!   X = [randn(15, 2); randn(15, 2) + 2];
%!   Y = [ones(15, 1); 2 * ones(15, 1)];
%!   options = {"importance", true};
%!   data_file = fullfile (folder, "data.bin");
%!   save ("-binary", data_file, "X", "Y", "options");
%!   for task = 1:3
%!     evalc ("forest_train_task ('train', data_file, folder, 10, 3, 77, task)");
%!   endfor
%!   evalc ("forest_train_task ('merge', data_file, folder, fullfile (folder, 'model.bin'))");
%!   merged = load (fullfile (folder, "model.bin")).model;
%!   ## isequaln: with 10 trees a case may never be out of bag (label NaN).
%!   assert (isequaln (merged, forest_train (X, Y, options{:}, "ntree", 10, "seed", 77)));
%!   assert (load (fullfile (folder, "part_2.bin")).part.trees, [4 6]);
%!   ## One task: the whole forest, saved as it is.
%!   delete (fullfile (folder, "part_*.bin"));
%!   evalc ("forest_train_task ('train', data_file, folder, 10, 1, 77, 1)");
%!   evalc ("forest_train_task ('merge', data_file, folder, fullfile (folder, 'model.bin'))");
%!   assert (isequaln (load (fullfile (folder, "model.bin")).model, merged));
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (folder, "s");
%! end_unwind_protect

%!error <"train" or "merge"> forest_train_task ("fit", "a", "b", 1)
%!error <task number must be 1..2> forest_train_task ("train", "a", "b", 10, 2, 1, 3)
%!error <NPARTS must be a number from 1 to NTREE> forest_train_task ("train", "a", "b", 3, 4, 1, 1)
%!error <no part_\*.bin> forest_train_task ("merge", "a", tempname (), "m.bin")
