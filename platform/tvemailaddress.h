#pragma once

#include <Vemo/tvf6_export.h>

#include <QString>

// E-mail addresses as they appear in user IDs and address fields.
namespace TvEmailAddress {

enum EmailParseResult {
    AddressOk = 0,
    AddressEmpty,
    UnbalancedQuote,
    UnbalancedParens,
    UnclosedAngleAddr,
    UnopenedAngleAddr,
    TooManyAddresses, // a second "<…>"
    UnexpectedComma, // a list of addresses, not one
    UnexpectedText, // text after "<…>", or blanks in an address without angle brackets
    DisallowedChar, // a control character (line breaks included), or a special in the address
    TooFewAts,
    TooManyAts,
    MissingLocalPart,
    MissingDomainPart,
};

// Splits one address of the forms "local@domain", "Name <local@domain>", "\"Last, First\"
// <local@domain>" and any of them followed or preceded by "(comment)". On AddressOk the outputs
// hold the display name (unquoted), the bare address and the comments (joined with ", "); on an
// error they are empty.
TVF6_EXPORT EmailParseResult splitAddress(
    const QString &address, QString &displayName, QString &addrSpec, QString &comment);

// True for a bare "local@domain": no name, comment, brackets or blanks; a dot-atom or quoted local
// part and a host name (labels of letters, digits and inner hyphens) or an address literal.
TVF6_EXPORT bool isValidSimpleAddress(const QString &address);

} // namespace TvEmailAddress
