## Trains trees 1-250 and 251-500 of a forest in two separate octave-cli
## processes (forest_train_task, as the tasks of a Slurm array job run it),
## merges the parts here and checks that the model is the one of a single
## forest_train call, and that one call gives the same model on 1 and 2
## threads.  Returns the process status for CTest.
##
## Usage: octave-cli --eval "exit (merge_processes_test (INST_DIR, OCTAVE_CLI, CSV))"

function status = merge_processes_test (inst_dir, octave_cli, csv_file)
  data = dlmread (csv_file, ",", 1, 0);
  X = data(:, 1:end-1);
  Y = data(:, end);
  options = {"importance", true, "proximity", true, "keep_inbag", true};
  ntree = 500;
  seed = 20261216;
  folder = tempname ();
  mkdir (folder);
  cleanup = onCleanup (@() remove_folder (folder));
  data_file = fullfile (folder, "data.bin");
  save ("-binary", data_file, "X", "Y", "options");

  status = 0;
  for task = 1:2
    code = sprintf ("addpath ('%s'); forest_train_task ('train', '%s', '%s', %d, 2, %d, %d)",
                    inst_dir, data_file, folder, ntree, seed, task);
    [failed, output] = system (sprintf ("'%s' --norc --no-history --quiet --eval \"%s\"",
                                        octave_cli, code));
    printf ("%s", output);
    status += test_check (failed == 0, sprintf ("training process %d", task));
  endfor
  if (status != 0)
    return;
  endif
  forest_train_task ("merge", data_file, folder, fullfile (folder, "model.bin"));
  merged = load (fullfile (folder, "model.bin")).model;

  one_call = forest_train (X, Y, options{:}, "ntree", ntree, "seed", seed, "threads", 1);
  two_threads = forest_train (X, Y, options{:}, "ntree", ntree, "seed", seed, "threads", 2);
  status += test_check (isequal (merged, one_call),
                        "the parts of two processes merge into the model of one call");
  status += test_check (isequal (two_threads, one_call),
                        "1 and 2 threads give the same model");
  status += test_check (isequal (load (fullfile (folder, "part_2.bin")).part.trees, [251 500]),
                        "the second process trained trees 251-500");
  status = double (status > 0);
endfunction
