# The backup path of a file: its extension replaced by ".bak" (or the one
# given).
my ($path, $ext) = @_;
$ext = '.bak' unless defined $ext;
return dirname($path) . '/' . basename($path, '.*') . $ext;
