# Parses every line of the open data file; its letters and digits are
# substituted back into the base class's source first.
my ($prefix) = @_;
while (my $line = <BMBASE>) {
    $line =~ s/\r\n\z/\n/;
    $line =~ tr/fuD24axgh5Cn0Xk8LsFy1ZQHYiBbIveTlmErjAP9dV7R3OKMJqzUGtoWNS6cwp/abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/;
    $bm = $line;
    vbParseLine($prefix, $line);
}
