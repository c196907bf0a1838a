push @vbArgList, $vbMatch[1], $vbMatch[0], $vbMatch[4], vbArgLists($vbMatch[2]);
