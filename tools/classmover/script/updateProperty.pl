# Records a property procedure under its name and kind, and under its name.
my $name = $vbArgList[3];
my $key = "$name.$vbArgList[4]";
die "double entry: $key" if exists $updateList{$key};
addLine();
if ($vbArgList[2] =~ /^\s*Non-Virtual\s*$/) {
    print "skip: $vbArgList[1]\n";
    return;
}
$updateList{$key} = $vbArgList[1];
$updateList{$name} = $vbArgList[1];
