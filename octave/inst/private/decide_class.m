## Private helper of the sylva package: the one decision rule of the
## package's labels.
##
## CODES = decide_class (VOTES, CUTOFF) returns, for each row of the n x K
## vote counts VOTES, the class with the largest votes / cutoff, the lowest
## class among equals, and 0 for a row without votes (a case never out of
## bag).  CODES is an n x 1 double column.  The module sylvaparallel decides
## by the same rule.

function codes = decide_class (votes, cutoff)
  [~, codes] = max (double (votes) ./ double (cutoff(:)'), [], 2);
  codes(sum (votes, 2) == 0) = 0;
  codes = reshape (codes, rows (votes), 1);
endfunction
