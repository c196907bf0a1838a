# Keeps the raw line of the source being collected.
push @BmClass, $bm;
