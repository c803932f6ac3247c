#!/usr/bin/env bash
# check-test-waits.sh SOURCE_DIR
# Every wait in a test is bounded, and its bound goes through Vemo::Test::scaledMs()
# (tests/support/timefactor.h), so that VEMO_TEST_TIME_FACTOR stretches it on a slow or busy
# machine: QTRY_*_WITH_TIMEOUT, QSignalSpy::wait and every other wait(), QTest::qWait and
# qWaitFor*, QProcess's waitFor*, QDeadlineTimer (made, assigned or setRemainingTime), hasExpired
# and "elapsed() < N" loops, QSemaphore::tryAcquire, watchdog timers (QTimer::singleShot, a
# timer's start or setInterval with a number of a second or more) and pauses (sleep_for, msleep,
# qSleep). A bound held in a variable that the same file initialises from scaledMs() is scaled. A wait whose bound
# is left to Qt's default (QTRY_VERIFY, spy.wait(), qWaitForWindowExposed(w)) or given as a bare
# number or constant is listed with its file and line. qWait(0) (one pass of the event loop)
# waits for nothing. A pause that must stay shorter than a delay of the code under test (a burst
# of changes within a debounce) is no guard against a hang and must not grow: its line says so
# with a comment "// not scaled: <why>".
set -uo pipefail
cd "$1"
# The tests, the demo's tests and the benchmarks' checks.
mapfile -t files < <({
    find tests bench -type f \( -name '*.cpp' -o -name '*.h' \) -not -path 'tests/build/consumer/*'
    find examples -type f -name 'tst_*.cpp'
} 2>/dev/null | sort)
if ((${#files[@]} == 0)); then
    echo "no test sources found under $1" >&2
    exit 1
fi
perl -e '
use strict;
use warnings;
my $found = 0;
# The wait and the argument that bounds it (from the end: -1 is the last); undef: every argument.
my %bound = (
    QTRY_VERIFY_WITH_TIMEOUT => -1, QTRY_VERIFY2_WITH_TIMEOUT => -1, QTRY_COMPARE_WITH_TIMEOUT => -1,
    qWait => 0, qWaitFor => 1, qWaitForWindowExposed => 1, qWaitForWindowActive => 1,
    wait => undef, waitForFinished => 0, waitForStarted => 0, waitForReadyRead => 0,
    waitForBytesWritten => 0, waitForConnected => 0, waitForDisconnected => 0,
    QDeadlineTimer => 0, hasExpired => 0, setRemainingTime => 0, singleShot => 0, tryAcquire => 1,
    sleep_for => 0, msleep => 0, qSleep => 0, start => 0, setInterval => 0,
);
# Member functions of every object: only a call on an object (a.f(), a->f(), A::f()) counts.
my %member = map { $_ => 1 } qw(start setInterval setRemainingTime tryAcquire hasExpired);
my %unbounded = (QTRY_VERIFY => 1, QTRY_VERIFY2 => 1, QTRY_COMPARE => 1);
for my $file (@ARGV) {
    open(my $in, "<", $file) or die "$file: $!";
    local $/;
    my $text = <$in>;
    close $in;
    my @lines = split /\n/, $text;
    # Comments and string literals hold no wait; blank them, keeping the lines.
    $text =~ s{//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\x27(?:\\.|[^\x27\\\n])*\x27}{
        my $m = $&; $m =~ s/[^\n]/ /g; $m }gse;
    # Bound variables: a name the file initialises from scaledMs().
    my %scaledName = map { $_ => 1 } ($text =~ /\b(\w+)\s*(?:=|\{|\()\s*(?:Vemo::Test::)?scaledMs\s*\(/g);
    my $scaledBound = sub { my $g = shift; $g =~ /\bscaledMs\s*\(/ || ($g =~ /^\s*(\w+)\s*$/ && $scaledName{$1}) };
    # Deadlines assigned and loops on a clock: "QDeadlineTimer d = N", "x.elapsed() < N".
    while ($text =~ /\bQDeadlineTimer\s+\w+\s*=\s*([^;]+);|\belapsed\s*\(\s*\)\s*<=?\s*([^;&|)]+)/g) {
        my ($given, $start) = ($1 // $2, $-[0]);
        my $line = 1 + (substr($text, 0, $start) =~ tr/\n//);
        next if ($lines[$line - 1] // "") =~ m{//\s*not scaled: \S};
        next if $scaledBound->($given) || $given =~ /Forever|deadline/;
        print "$file:$line: " . (defined $1 ? "QDeadlineTimer" : "elapsed") . ": bound \"" . ($given =~ s/^\s+|\s+$//gr) . "\" is not scaled; wrap it in Vemo::Test::scaledMs()\n";
        $found++;
    }
    while ($text =~ /\b(QTRY_\w+|qWait\w*|wait\w*|QDeadlineTimer|hasExpired|setRemainingTime|singleShot|tryAcquire|sleep_for|msleep|qSleep|start|setInterval)\s*(?:\w+\s*)?([({])/g) {
        my ($name, $start) = ($1, $-[0]);
        next unless exists $bound{$name} || exists $unbounded{$name};
        next if ($name =~ /^wait/ || $member{$name}) && substr($text, 0, $start) !~ /(?:\.|->|::)\s*$/;
        # A declaration or definition of a function of that name is no wait.
        next if substr($text, 0, $start) =~ /\b(?:void|bool|int|auto|static|inline)\s*$/;
        # The arguments, up to the matching parenthesis.
        my $pos = pos($text);
        my ($depth, $argument, @arguments) = (1, "");
        while ($pos < length($text) && $depth > 0) {
            my $c = substr($text, $pos++, 1);
            if ($c =~ /[({\[]/) { $depth++; }
            elsif ($c =~ /[)}\]]/) { $depth--; last if $depth == 0; }
            elsif ($c eq "," && $depth == 1) { push @arguments, $argument; $argument = ""; next; }
            $argument .= $c;
        }
        push @arguments, $argument if $argument =~ /\S/ || @arguments;
        pos($text) = $start + length($name);
        my $line = 1 + (substr($text, 0, $start) =~ tr/\n//);
        next if ($lines[$line - 1] // "") =~ m{//\s*not scaled: \S};
        my $why;
        if (exists $unbounded{$name}) {
            $why = "waits for Qt\x27s default of 5 s; use ${name}_WITH_TIMEOUT with Vemo::Test::scaledMs()";
        } else {
            my $index = $bound{$name};
            my $given = !defined $index ? join(",", @arguments)
                : $index < 0 ? ($arguments[$#arguments + 1 + $index] // "")
                : ($arguments[$index] // "");
            next if $scaledBound->($given);
            # A timer started with a short period or none polls; it bounds no wait.
            # A timer without a delay or a short one schedules work; it bounds no wait.
            next if $name eq "singleShot" && $given =~ /^\s*(\d[\d\x27]*)\s*$/ && $1 =~ s/\x27//gr < 1000;
            next if ($name eq "start" || $name eq "setInterval")
                && !(@arguments == 1 && $given =~ /^\s*(\d[\d\x27]*)\s*$/ && $1 =~ s/\x27//gr >= 1000);
            next if $name eq "tryAcquire" && @arguments < 2;
            # hasExpired() of a QDeadlineTimer asks the deadline it was made with (checked there).
            next if $name eq "hasExpired" && !@arguments;
            next if $name eq "qWait" && $given =~ /^\s*0\s*$/;
            # A QDeadlineTimer made from another, or forever, bounds nothing new.
            next if $name eq "QDeadlineTimer" && ($given !~ /\S/ || $given =~ /Forever|deadline|\bd\b/);
            $why = $given =~ /\S/ ? "bound \"" . ($given =~ s/^\s+|\s+$//gr =~ s/\s+/ /gr) . "\" is not scaled"
                : "waits for Qt\x27s default bound";
            $why .= "; wrap it in Vemo::Test::scaledMs()";
        }
        print "$file:$line: $name: $why\n";
        $found++;
    }
}
if ($found) {
    print STDERR "$found waits in the tests are not bounded through Vemo::Test::scaledMs() (tests/support/timefactor.h)\n";
    exit 1;
}
print scalar(@ARGV) . " files: every wait is scaled\n";
' "${files[@]}"
