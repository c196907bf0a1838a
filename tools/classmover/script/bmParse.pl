# Parses the open class file without its old generated block; continuation
# lines reach the handlers joined.
my ($prefix) = @_;
my $held = '';
my $inBlock = 0;
while (my $line = <CLASSFILE>) {
    $line =~ s/\r\n\z/\n/;
    if ($inBlock) {
        $inBlock = 0 if $line =~ /' ?'\}\}GENERATED BM METHODS END/;
        next;
    }
    if ($line =~ /' ?'\{\{GENERATED BM METHODS START/) {
        $inBlock = 1;
        next;
    }
    if ($held ne '') {
        $line =~ s/^[ \t]+//;
        $line = $held . $line;
        $held = '';
    }
    if ($line =~ /_\n\z/) {
        ($held = $line) =~ s/_\n\z//;
        next;
    }
    $bm = $line;
    vbParseLine($prefix, $line);
}
# A continuation mark on the last line continues nothing: the line is kept.
if ($held ne '') {
    $bm = "$held\n";
    vbParseLine($prefix, $bm);
}
