# Reads the member list of the base class from the data file, once.
my ($path) = @_;
return if $readBmBase;
$readBmBase = 'done';
(my $file = $path) =~ tr{\\}{/};
open(BMBASE, '<', $file) or die "cannot open $path";
%updateVB_Attribute = ();
%updateVB_HelpID = ();
%updateList = ();
@updateList = ();
vbParseForCryptedBmBase('update');
%BmBaseList = %updateList;
close(BMBASE);
