# The script host's driver: reads commands on descriptor 3 and answers on
# descriptor 4. The script's subs live in the package Migration; everything
# they print on STDOUT or STDERR, warnings included, goes to the program as
# it is written, tagged with its stream.
#
# Command: a type byte and its fields, each ten decimal digits of length and
# the bytes. N(name) names the script, D(name, body) defines a sub,
# C(name, count, arguments...) calls one. Answer: any number of 1(text) and
# 2(text) output frames, then K(result) or F(failure text).

# Compiled before any lexical of the driver exists, so that a sub sees only
# its own and the package's variables.
sub qyxCompile { eval $_[0]; return $@; }

use strict;
use warnings;

my $script = 'script';

open(my $commands, '<&=', 3) or exit 111;
open(my $answers, '>&=', 4) or exit 111;
binmode($commands);
binmode($answers);

sub readExactly {
    my ($n) = @_;
    my $buffer = '';
    while (length($buffer) < $n) {
        my $got = sysread($commands, $buffer, $n - length($buffer), length($buffer));
        exit 0 unless $got;
    }
    return $buffer;
}

sub field {
    my $length = readExactly(10);
    exit 112 unless $length =~ /\A[0-9]{10}\z/;
    return $length == 0 ? '' : readExactly($length + 0);
}

sub answer {
    my ($type, $text) = @_;
    $text = '' unless defined $text;
    utf8::encode($text) if utf8::is_utf8($text);
    my $frame = $type . sprintf('%010d', length($text)) . $text;
    while (length($frame) > 0) {
        my $put = syswrite($answers, $frame);
        exit 113 unless defined $put;
        substr($frame, 0, $put) = '';
    }
}

package QyxHostStream;

sub TIEHANDLE { my ($class, $tag) = @_; return bless { tag => $tag }, $class; }
sub PRINT {
    my $self = shift;
    my $text = join(defined $, ? $, : '', map { defined $_ ? $_ : '' } @_);
    $text .= $\ if defined $\;
    main::answer($self->{tag}, $text) if length($text) > 0;
    return 1;
}
sub PRINTF {
    my $self = shift;
    my $format = shift;
    my $text = sprintf($format, @_);
    main::answer($self->{tag}, $text) if length($text) > 0;
    return 1;
}
sub WRITE {
    my ($self, $buffer, $length, $offset) = @_;
    $offset = 0 unless defined $offset;
    $length = length($buffer) - $offset unless defined $length;
    my $text = substr($buffer, $offset, $length);
    main::answer($self->{tag}, $text) if length($text) > 0;
    return length($text);
}
sub BINMODE { return 1; }
sub FILENO { return undef; }
sub CLOSE { return 1; }
sub EOF { return 1; }
sub READLINE { return; }
sub GETC { return undef; }
sub READ { return 0; }

package main;

tie *STDOUT, 'QyxHostStream', '1';
tie *STDERR, 'QyxHostStream', '2';
$SIG{__WARN__} = sub { print STDERR $_[0]; };

for (;;) {
    my $type = readExactly(1);
    if ($type eq 'N') {
        my $name = field();
        $name =~ tr/"\r\n//d;
        $script = $name;
        answer('K', '');
    } elsif ($type eq 'D') {
        my $name = field();
        my $body = field();
        if ($name !~ /\A[A-Za-z_][A-Za-z0-9_]*\z/) {
            answer('F', "not a sub name: $name");
            next;
        }
        $body =~ s/\r\n/\n/g;
        my $failure = qyxCompile("package Migration; no strict; no warnings;\nsub $name {\n#line 1 \"$script\"\n$body\n}\n1;\n");
        if ($failure) {
            answer('F', $failure);
        } else {
            answer('K', '');
        }
    } elsif ($type eq 'C') {
        my $name = field();
        my $count = field();
        my @arguments;
        push @arguments, field() foreach 1 .. ($count =~ /\A[0-9]+\z/ ? $count : 0);
        if ($name !~ /\A[A-Za-z_][A-Za-z0-9_]*\z/) {
            answer('F', "not a sub name: $name");
            next;
        }
        my $result;
        my $ok = eval {
            no strict 'refs';
            local $SIG{__DIE__};
            my $sub = \&{"Migration::$name"};
            $result = $sub->(@arguments);
            1;
        };
        if ($ok) {
            answer('K', defined $result ? "$result" : '');
        } else {
            my $failure = "$@";
            $failure =~ s/\n\z//;
            answer('F', $failure);
        }
    } else {
        exit 112;
    }
}
