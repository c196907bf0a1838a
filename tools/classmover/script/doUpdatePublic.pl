# Forwards a public variable of the base as a pair of property procedures.
my ($kind, $code, $comment, $name, $type) = @vbArgList;
my $d = $updateVB_Attribute{$name};
my $h = $updateVB_HelpID{$name};
(my $parameter = $name) =~ s/^my//;
$parameter = "a$parameter";
my $object = $type !~ /Boolean|Byte|Currency|Date|Double|Integer|Long|Single|String|Variant/;
my $set = $object ? 'Set ' : '';
my @attributes;
push @attributes, "Attribute $name.VB_HelpID = $h\n" if defined $h && $h ne '';
push @attributes, "Attribute $name.VB_Description = \"$d\"\n" if defined $d && $d ne '';
push @BmClass, "\n";
if (defined $d && $d ne '') {
    (my $text = "' $d") =~ s/\\r\\n/\n' /g;
    push @BmClass, "$text\n";
}
push @BmClass, "Public Property Get $name() As $type\n", @attributes,
    "    $set$name = myBmBase.$name\n", "End Property\n", "\n",
    'Public Property ' . ($object ? 'Set' : 'Let') . " $name($parameter As $type)\n", @attributes,
    "    ${set}myBmBase.$name = $parameter\n", "End Property\n";
