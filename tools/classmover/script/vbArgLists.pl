# The arguments of a declaration: its text split at every ",", trimmed.
my ($text) = @_;
my @args = split(/,/, $text, -1);
s/\A\s+|\s+\z//g foreach @args;
return @args;
