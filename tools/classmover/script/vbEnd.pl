push @vbArgList, $vbMatch[0];
