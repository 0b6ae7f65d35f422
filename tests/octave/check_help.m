## Checks that every function of the sylva package, and each module's help
## file, has Texinfo help that makeinfo renders, with a usage line naming
## the function. Returns the process status for CTest.
##
## Usage: octave-cli --eval "exit (check_help (INST_DIR))"

function status = check_help (inst_dir)
  files = dir (fullfile (inst_dir, "*.m"));
  status = double (isempty (files));
  for k = 1:numel (files)
    [~, name] = fileparts (files(k).name);
    [text, format] = get_help_text (fullfile (inst_dir, files(k).name));
    if (! strcmp (format, "texinfo"))
      printf ("FAILED: the help of %s is not Texinfo (%s)\n", name, format);
      status = 1;
      continue;
    endif
    [plain, failed] = __makeinfo__ (text, "plain text");
    if (failed || isempty (strfind (plain, [name " ("])))
      printf ("FAILED: the help of %s does not render to a usage of %s\n", name, name);
      status = 1;
    endif
  endfor
endfunction
