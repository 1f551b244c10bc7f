#!/usr/bin/perl
# A SOCKS4/4A/5 server for the tests, on 127.0.0.1 only: IO::Socket::Socks
# answers the handshake, this script relays the bytes. Usage: socks4a-server.pl PORT
use strict;
use warnings;
use IO::Socket::INET;
use IO::Socket::Socks qw(:constants);
use IO::Select;

$| = 1;
my $server = IO::Socket::Socks->new(ProxyAddr => '127.0.0.1', ProxyPort => $ARGV[0], Listen => 10,
                                    SocksVersion => [4, 5], SocksResolve => 1, ReuseAddr => 1)
    or die "cannot listen: $IO::Socket::Socks::SOCKS_ERROR\n";
print "ready\n";
while (1) {
    my $client = $server->accept() or next;
    my ($command, $host, $port) = @{$client->command()};
    my $target = IO::Socket::INET->new(PeerAddr => $host, PeerPort => $port);
    if (!$target) {
        $client->command_reply($client->version == 4 ? REQUEST_FAILED : REPLY_HOST_UNREACHABLE, '0.0.0.0', 0);
        close $client;
        next;
    }
    $client->command_reply($client->version == 4 ? REQUEST_GRANTED : REPLY_SUCCESS,
                           $target->sockhost, $target->sockport);
    my $select = IO::Select->new($client, $target);
    RELAY: while (my @ready = $select->can_read(10)) {
        for my $from (@ready) {
            my $to = $from == $client ? $target : $client;
            my $n = sysread($from, my $buffer, 65536);
            last RELAY unless $n;
            syswrite($to, $buffer);
        }
    }
    close $target;
    close $client;
}
