# The code of a line, trimmed; its trailing comment goes to $vbComment. A
# comment starts at the first apostrophe outside a string literal of a line
# that ends with a line end.
my ($line) = @_;
my $code = $line;
$vbComment = '';
if ($line =~ /\A((?:[^"'\n]|"[^"\n]*")*)'([^\n]*)\n\z/) {
    $code = $1;
    ($vbComment = $2) =~ s/\s+\z//;
}
$code =~ s/\A\s+//;
$code =~ s/\s+\z//;
return $code;
