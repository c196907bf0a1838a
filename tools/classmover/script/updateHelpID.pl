addLine();
$updateVB_HelpID{$vbArgList[3]} = $vbArgList[4];
