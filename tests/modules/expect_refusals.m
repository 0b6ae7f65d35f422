## expect_refusals (module, base, cases)
## For each row {description, identifier, changes} of CASES, calls MODULE (a
## function handle) with the arguments BASE changed as with_args (base,
## changes{:}) does, and fails unless the call raises that identifier and
## assigns nothing.
function expect_refusals (module, base, cases)
  for c = 1:rows (cases)
    [description, identifier, changes] = cases{c, :};
    args = with_args (base, changes{:});
    untouched = 42;
    expect_error (description, identifier, @() module (args{:}));
    try
      untouched = module (args{:});
    end_try_catch
    assert (untouched, 42, description);
  endfor
endfunction
