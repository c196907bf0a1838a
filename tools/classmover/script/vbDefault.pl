push @vbArgList, @vbMatch;
