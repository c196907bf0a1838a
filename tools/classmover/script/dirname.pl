# Everything of a path before its last "/", or "." without one.
my ($path) = @_;
return $1 if $path =~ m{^(.*)/}s;
return '.';
