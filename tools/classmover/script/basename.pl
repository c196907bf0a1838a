# The file name part of a path; ".*" drops any final extension, another
# extension only itself.
my ($path, $ext) = @_;
$ext = '' unless defined $ext;
(my $name = $path) =~ s{^.*/}{}s;
if ($ext eq '.*') {
    $name =~ s/\.[A-Za-z0-9_]+\z//;
} elsif ($ext ne '') {
    (my $bare = $ext) =~ s/^\.//;
    $name =~ s/\.\Q$bare\E\z//;
}
return $name;
