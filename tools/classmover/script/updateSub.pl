# Records a sub of the source under its name; the first declaration of
# a name wins, and one marked Non-Virtual is not recorded.
my $name = $vbArgList[3];
die "double entry: $name" if exists $updateList{$name};
addLine();
if ($vbArgList[2] =~ /^\s*Non-Virtual\s*$/) {
    print "skip: $vbArgList[1]\n";
    return;
}
$updateList{$name} = $vbArgList[1];
