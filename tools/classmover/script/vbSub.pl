push @vbArgList, $vbMatch[1], $vbMatch[0], '', vbArgLists($vbMatch[2]);
