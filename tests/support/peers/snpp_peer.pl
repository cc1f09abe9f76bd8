#!/usr/bin/perl
# An SNPP paging server on 127.0.0.1 for tests: Debian's Net::SNPP::Server with LOGI added as a
# custom command. Prints its port on the first line of standard output, then serves one
# connection after the other. Every command line received is appended to the transcript file,
# every page taken to the pages file ("<pager id>\t<text with \n for line breaks>").
#
# Options: --transcript FILE --pages FILE [--password P] [--refuse-data] [--reject-pin ID]...
#          [--greeting-421] [--refuse-text WORD] (a page whose text holds WORD fails its SEND)
#          [--busy-text WORD] (a page whose text holds WORD gets 421 to its SEND, and the
#          connection is closed) [--drop-text WORD] (at the SEND of a page whose text holds WORD
#          the connection is closed without a reply)
use strict;
use warnings;
use Getopt::Long;
use IO::Handle;
use Net::SNPP::Server;
use Socket qw(sockaddr_in);

my ($transcript, $pages, $password, $refuse_data, $greeting_421, $refuse_text, $busy_text, $drop_text);
my @reject;
GetOptions('transcript=s' => \$transcript, 'pages=s' => \$pages, 'password=s' => \$password,
           'refuse-data' => \$refuse_data, 'reject-pin=s' => \@reject, 'greeting-421' => \$greeting_421,
           'refuse-text=s' => \$refuse_text, 'busy-text=s' => \$busy_text, 'drop-text=s' => \$drop_text)
    or die "bad options\n";

my $server = Net::SNPP::Server->new(Port => 0, BindTo => '127.0.0.1');
my ($port) = sockaddr_in(getsockname($server->socket));
$| = 1;
print "$port\n";

sub append {
    my ($file, $line) = @_;
    open(my $fh, '>>', $file) or die "$file: $!\n";
    print $fh "$line\n";
    close($fh);
}

my %rejected = map { $_ => 1 } @reject;
$server->callback('validate_pager_id', sub { return $rejected{$_[0]} ? undef : $_[0]; });
$server->callback('process_page', sub {
    my ($pager, $page, $results) = @_;
    my $text = $page->{mess};
    return 0 if defined($refuse_text) && index($text, $refuse_text) >= 0;
    die "busy\n" if defined($busy_text) && index($text, $busy_text) >= 0;
    die "drop\n" if defined($drop_text) && index($text, $drop_text) >= 0;
    $text =~ s/\n$//;
    $text =~ s/\n/\\n/g;
    append($pages, "$pager->[0]\t$text");
    push(@$results, [$pager, $page]);
    return 1;
});
$server->callback('write_log', sub {
    my ($level, $text) = @_;
    append($transcript, $1) if $text =~ /^processing command '(.*?)\s*'$/s;
});
$server->custom_command('LOGI', sub {
    my @words = @_;
    return ("250 Login Accepted", 1) if defined($password) && @words == 1 && $words[0] eq $password;
    return ("550 Login Failed", 1);
});
$server->disable_command('DATA', '500 Command Not Implemented, Try Again') if $refuse_data;

while (1) {
    my $client = $server->client() or next;
    if ($greeting_421) {
        append($transcript, 'greeted 421');
        $client->command('421 Too busy, try later');
        $client->shutdown(2);
        next;
    }
    # A busy or dropped page ends the client's session from inside the server's loop: the 421
    # goes out here.
    if (!eval { $server->handle_client($client); 1 }) {
        if ($@ eq "busy\n") {
            append($transcript, 'busy 421');
            $client->command('421 Too busy, try later');
        } elsif ($@ eq "drop\n") {
            append($transcript, 'dropped');
        } else {
            die $@;
        }
    }
    $client->close();
}
