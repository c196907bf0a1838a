# Rewrites a class module: its own lines, then a generated block that
# forwards every member of the base that the class does not declare itself.
my ($path) = @_;
(my $file = $path) =~ tr{\\}{/};
unless (open(CLASSFILE, '<', $file)) {
    print "Cannot open $path\n";
    return;
}
my @lines = <CLASSFILE>;
unless (grep { index($_, 'Public myBmBase As BmBase') >= 0 } @lines) {
    close(CLASSFILE);
    print "Not a Bm class: $path\n";
    return;
}
print "Updating $path\n";
%updateList = ();
@updateList = ();
@BmClass = ();
seek(CLASSFILE, 0, 0);
bmParse('update');
close(CLASSFILE);
foreach my $key (keys %BmBaseList) {
    push @updateList, $BmBaseList{$key} unless exists $updateList{$key};
}
push @BmClass, "''{{GENERATED BM METHODS START\n", "''\n",
    "'' Everything between the braces has been generated.\n",
    "'' If you want to adapt one of the methods,\n",
    "'' you will have to move the method before this block.\n", "''\n";
foreach my $declaration (sort @updateList) {
    vbParseLine('doUpdate', $declaration);
}
push @BmClass, "''}}GENERATED BM METHODS END\n";
save($path, @BmClass);
