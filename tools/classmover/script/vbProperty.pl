push @vbArgList, $vbMatch[2], $vbMatch[1], $vbMatch[0], $vbMatch[5], vbArgLists($vbMatch[3]);
