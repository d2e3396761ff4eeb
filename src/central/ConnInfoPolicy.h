#pragma once

#include <QString>

// How a connection string to the central server may be used. A server on this machine (a unix
// socket, localhost, a loopback address) may be reached as the string says. Any other host is
// reached only over TLS with the server's certificate checked against the root certificate
// (the string's sslrootcert, else libpq's ~/.postgresql/root.crt) and the host name: a string
// that says nothing about sslmode gets verify-full; one that asks for less is refused, so that
// what the operator wrote is never quietly overridden into a failure he did not ask for.
struct ConnInfoPlan {
    QString refusal;        // why the string cannot be used; empty when it can
    bool remote = false;    // some host is not this machine: verify-full, no GSS encryption
    int timeoutSeconds = 0; // the string's own connect_timeout; 0 when it gives none
};

ConnInfoPlan PlanConnInfo(const QString& connInfo);

// Why a connection string cannot be used: it does not parse, it holds a password (a password
// comes only from ~/.pgpass or the environment, so that it is never on a command line nor in a
// settings file), or it asks for less than a verified TLS connection to a server on another
// machine. Empty when it can be used. The string itself is never in the text.
QString ConnInfoRefusal(const QString& connInfo);
