#pragma once

#include <Vemo/tvf6_export.h>

#include <QFlags>
#include <QString>
#include <QStringList>

// Splitting a command line into words the way a POSIX shell does, without ever running a shell.
namespace TvShell {

enum Option {
    NoOptions = 0,
    // "~" and "~user" at the start of an unquoted word become the home folder.
    TildeExpand = 1,
    // Stop at anything that only a shell could carry out: unquoted | & ; < > ( ) $ ` * ? [ and line
    // breaks, a word starting with #, and $ or ` inside double quotes.
    AbortOnMeta = 2,
};
Q_DECLARE_FLAGS(Options, Option)

enum Errors {
    NoError = 0,
    BadQuoting, // an unclosed quote, or a backslash at the very end
    FoundMeta, // only with AbortOnMeta
};

// The words of `cmd`: single quotes keep everything, double quotes keep everything but \\ \" \$
// \` and a backslash before a line break, a backslash outside quotes keeps the next character.
// On an error the result is empty and `err` (when given) says why.
TVF6_EXPORT QStringList splitArgs(const QString &cmd, Options flags = NoOptions, Errors *err = nullptr);

} // namespace TvShell

Q_DECLARE_OPERATORS_FOR_FLAGS(TvShell::Options)
