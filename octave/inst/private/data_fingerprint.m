## Private helper of the sylva package: the fingerprint of a training set.
##
## F = data_fingerprint (PROB) returns the MD5 hash, as hex text, of the
## module form of the data and labels of the problem PROB (see
## forest_problem): the coded variables and the class codes of the real
## cases.  Parts of one forest must carry the same fingerprint.

function f = data_fingerprint (prob)
  bytes = [typecast(prob.x(:), "uint8"); typecast(prob.codes(1:prob.n), "uint8")];
  f = hash ("md5", char (bytes'));
endfunction
