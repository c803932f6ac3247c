#pragma once

// Server strings as hands and old programs write them into dirmngr.conf, for property tests of
// what the library shows of them.

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

namespace Vemo::Test {

struct GeneratedServer
{
    QByteArray stored;
    // A run of characters that only the password field holds, somewhere inside it: a text that
    // shows it shows (part of) the password.
    QString secret;
};

// One server string with a password: the colon form (with or without "ldap:", all fields or the
// trailing ones left out), a URL form, or a colon form written behind "ldap://", its fields made
// of host names, digits, blanks, escapes, non-ASCII letters and separators in odd places ("://",
// "@", ":", "/", "?", "#", ","), and now and then a byte that is no UTF-8. Every string differs
// by its secret.
GeneratedServer generatedServer(QRandomGenerator &random);

// The seed of a property test: VEMO_TEST_SEED when set, else fallback; logged for a rerun.
quint32 propertySeed(quint32 fallback);

} // namespace Vemo::Test
