# Lists the classes of a project file: the names on standard output, their
# module paths on error output, pairwise and sorted by their lines.
my ($project) = @_;
my $dir = '';
$dir = $1 if $project =~ /^(.*[\\\/])/s;
(my $file = $project) =~ tr{\\}{/};
open(my $vbp, '<', $file) or die "cannot open $project";
my @classes;
while (my $line = <$vbp>) {
    $line =~ s/\r?\n\z//;
    push @classes, $line if $line =~ /^Class=/;
}
close($vbp);
foreach my $line (sort @classes) {
    my @fields = split(' ', $line);
    my ($name) = $fields[0] =~ /^Class=(\w*)/;
    my $path = defined $fields[1] ? $fields[1] : '';
    print "$name\n";
    $path = $dir . $path unless $path =~ m{^[\\/]} || substr($path, 1, 2) eq ':\\';
    print STDERR "$path\n";
}
