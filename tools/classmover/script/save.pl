# Keeps the old file under its backup name, then writes the lines anew, each
# with CR LF.
my ($path, @lines) = @_;
$path =~ tr{\\}{/};
my $backup = makebackupfile($path);
print "$path --> $backup\n" if rename($path, $backup);
open(my $out, '>', $path) or die "Cannot write \"$path\"";
binmode($out);
foreach my $line (@lines) {
    (my $text = $line) =~ s/\n\z//;
    $text =~ s/\n/\r\n/g;
    print $out "$text\r\n" or die "Cannot write \"$path\"";
}
close($out) or die "Cannot write \"$path\"";
