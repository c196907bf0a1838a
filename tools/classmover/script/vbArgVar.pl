# The name of an argument: the first name followed by As and a type.
my ($arg) = @_;
return $1 if $arg =~ /\s*([a-zA-Z]\w*)\s*As\s*([a-zA-Z]\w*)\s*/;
return '';
