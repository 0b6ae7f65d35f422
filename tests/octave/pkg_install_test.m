## Installs the built package tarball into a fresh prefix with pkg, as a
## user would, and checks that it loads, that each compiled module sits in
## the same folder as its help file (so that `help sylvafit` shows the
## help and calling sylvafit runs the module), and that a model trains and
## predicts and an image is written and read through the installed functions.
##
## Usage: octave-cli --eval "exit (pkg_install_test (TARBALL))"

function status = pkg_install_test (tarball)
  prefix = tempname ();
  mkdir (prefix);
  cleanup = onCleanup (@() remove_folder (prefix));
  ## Both package lists point into the prefix, so that neither the user's
  ## nor the system's list is touched (pkg installs globally for root).
  pkg ("prefix", prefix, prefix);
  pkg ("local_list", fullfile (prefix, "local_packages"));
  pkg ("global_list", fullfile (prefix, "global_packages"));
  pkg ("install", tarball);
  pkg ("load", "sylva");

  status = 0;
  for module = {"sylvafit", "sylvavote", "sylvaparallel", "sylva_imageio"}
    where = which (module{1});
    help_file = fullfile (fileparts (where), [module{1} ".m"]);
    text = get_help_text (module{1});
    if (! strncmp (where, prefix, numel (prefix)) || ! strcmp (where(end-3:end), ".mex"))
      printf ("FAILED: %s resolves to '%s', not to the installed module\n", module{1}, where);
      status = 1;
    elseif (! exist (help_file, "file") || isempty (strfind (text, "Compiled module")))
      printf ("FAILED: the help of %s is not beside the module\n", module{1});
      status = 1;
    endif
  endfor
  if (! strncmp (which ("forest_train"), prefix, numel (prefix)))
    printf ("FAILED: forest_train does not come from the installed package\n");
    status = 1;
  endif

  X = [zeros(10, 2); ones(10, 2)] + 0.1 * rand (20, 2);
  model = forest_train (X, [repmat({"no"}, 10, 1); repmat({"yes"}, 10, 1)], "ntree", 10);
  if (! isequal (forest_predict (model, [0 0; 1 1]), {"no"; "yes"}))
    printf ("FAILED: the installed forest_train/forest_predict misclassify\n");
    status = 1;
  endif
  image_file = fullfile (prefix, "slice.nii.gz");
  image_write (image_file, uint8 (magic (4)));
  if (! isequal (image_read (image_file), uint8 (magic (4))))
    printf ("FAILED: the installed image_write/image_read do not round-trip\n");
    status = 1;
  endif
  pkg ("unload", "sylva");
endfunction
