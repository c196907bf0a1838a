addLine();
$updateVB_Attribute{$vbArgList[3]} = $vbArgList[4];
