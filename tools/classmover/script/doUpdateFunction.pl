# Forwards a public function of the base: its declaration, help and
# description lines, and a body that returns the base's answer.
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
my $set = $type =~ /Boolean|Byte|Currency|Date|Double|Integer|Long|Single|String|Variant/ ? '' : 'Set ';
my $call = @args ? '(' . join(', ', @names) . ')' : '';
push @BmClass, "    $set$name = myBmBase.$name$call\n", "End Function\n";
