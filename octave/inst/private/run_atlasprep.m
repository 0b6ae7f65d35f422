## Private helper of the sylva package: runs one atlasprep command.
##
## OUTPUT = run_atlasprep (EXE, ARGS) runs the atlasprep executable EXE with
## the words of the cellstr ARGS (each quoted for the shell) and returns
## what it printed.  atlasprep ends with status 0 after most failures of a
## command, so the caller must also check the files the command should
## have written; a non-zero status raises sylva:atlasprepFailed here.

function output = run_atlasprep (exe, args)
  words = cellfun (@shell_quote, [{exe}, args], "UniformOutput", false);
  [status, output] = system ([strjoin(words, " "), " 2>&1"]);
  if (status != 0)
    error ("sylva:atlasprepFailed", "atlasprep %s failed with status %d:\n%s",
           args{1}, status, output);
  endif
endfunction

function q = shell_quote (word)
  q = ["'", strrep(word, "'", "'\\''"), "'"];
endfunction
