# Records a public variable; its comment is its description.
my $name = $vbArgList[3];
die "double entry: $name" if exists $updateList{$name};
addLine();
if ($vbArgList[2] =~ /^\s*Non-Virtual\s*$/) {
    print "skip: $vbArgList[1]\n";
    return;
}
$updateList{$name} = $vbArgList[1];
($updateVB_Attribute{$name} = $vbArgList[2]) =~ s/^\s+//;
