# Classifies one line by the first pattern that matches its code, then calls
# the parser handler "vb" . kind and, with a prefix, the handler prefix .
# kind; each falls back to its Default handler.
my ($prefix, $line) = @_;
if (defined $previousLine && $previousLine ne '') {
    $line =~ s/\A[ \t]+//;
    $line = $previousLine . $line;
    $previousLine = '';
}
if ($line =~ /_\n\z/) {
    ($previousLine = $line) =~ s/_\n\z//;
    return;
}
my $code = vbStrip($line);
my $comment = $vbComment;
my @patterns = (
    [If => qr/^\s*If\s*(.*)\s*Then\s*$/],
    [If => qr/^\s*While\s+/],
    [ElseIf => qr/^\s*ElseIf\s*(.*)\s*Then\s*$/],
    [IfStatement => qr/^\s*If\s*(.*)\s*Then\s*(.*)\s*([a-zA-Z]\w*)\s*/],
    [Else => qr/^\s*Else\s*/],
    [Select => qr/^\s*Select\s*/],
    [Case => qr/^\s*Case\s*/],
    [End => qr/^\s*End\s*(\s*([a-zA-Z]\w*)\s*)?/i],
    [End => qr/^\s*Wend/],
    [For => qr/^\s*For\s*/],
    [Next => qr/^\s*Next\s*/],
    [Do => qr/^\s*Do\s*$/],
    [Loop => qr/^\s*Loop/],
    [Begin => qr/^\s*Begin\s*/i],
    [Attribute => qr/^\s*Attribute\s*([a-zA-Z]\w*)\s*\.\s*VB_Description\s*=\s*"((?:[^"]|"")*)"/],
    [HelpID => qr/^\s*Attribute\s*([a-zA-Z]\w*)\s*\.\s*VB_HelpID\s*=\s*(\d*)/],
    [Function => qr/^\s*(Private|Public|Static)?\s*Function\s+([a-zA-Z]\w*)\s*\(\s*([^)]*)\)(\s*As\s*([a-zA-Z]\w*)\s*)?/],
    [Sub => qr/^\s*(Private|Public|Static)?\s*Sub\s+([a-zA-Z]\w*)\s*\(\s*([^)]*)\)/],
    [Property => qr/^\s*(Private|Public|Static)?\s*Property\s+(Get|Let|Set)\s*([a-zA-Z]\w*)\s*\(\s*([^)]*)\)(\s*As\s*([a-zA-Z]\w*)\s*)?/],
    [Public => qr/^\s*Public\s*([a-zA-Z]\w*)\s+As\s+New\s+([a-zA-Z]\w*)\s*/],
    [Public => qr/^\s*Public\s*([a-zA-Z]\w*)\s+As\s+([a-zA-Z]\w*)\s*/],
    [Empty => qr/^$/],
    [Exit => qr/^\s*Exit\s*([a-zA-Z]\w*)?/i],
    [label => qr/^\s*(\w*)\s*:\s*/],
);
my $kind = 'Default';
@vbMatch = ();
foreach my $pattern (@patterns) {
    if ($code =~ $pattern->[1]) {
        $kind = $pattern->[0];
        @vbMatch = map { defined $_ ? $_ : '' } ($1, $2, $3, $4, $5, $6, $7, $8, $9);
        last;
    }
}
@vbArgList = ($kind, $code, $comment);
my @handlers = (["vb$kind", 'vbDefault']);
push @handlers, [$prefix . $kind, $prefix . 'Default'] if defined $prefix && $prefix ne '';
foreach my $handler (@handlers) {
    my ($name, $fallback) = @$handler;
    my $done = 0;
    $done = eval { (\&{$name})->(); 1 } if defined &{$name};
    next if $done;
    eval { (\&{$fallback})->(); 1 } or die "eval failed:$@";
}
