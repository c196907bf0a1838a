# Forwards a public sub of the base: its declaration, help and description
# lines, and a body that calls the base.
my ($kind, $code, $comment, $name, $scope, $type, @args) = @vbArgList;
return unless index($code, 'Public') >= 0;
my $d = $updateVB_Attribute{$name};
my $h = $updateVB_HelpID{$name};
my @names;
foreach my $arg (@args) {
    last if $arg eq '';
    push @names, vbArgVar($arg);
}
push @BmClass, "\n";
if (defined $d && $d ne '') {
    (my $text = "' $d") =~ s/\\r\\n/\n' /g;
    push @BmClass, "$text\n";
}
push @BmClass, "$code\n";
push @BmClass, "Attribute $name.VB_HelpID = $h\n" if defined $h && $h ne '';
push @BmClass, "Attribute $name.VB_Description = \"$d\"\n" if defined $d && $d ne '';
my $call = @args ? '(' . join(', ', @names) . ')' : '';
push @BmClass, "    Call myBmBase.$name$call\n", "End Sub\n";
