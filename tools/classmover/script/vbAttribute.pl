push @vbArgList, $vbMatch[0], $vbMatch[1];
