#pragma once

// The parts some formatting functions are made of, for the key list models: they keep a key's
// texts once worked out and the translated words once per listing, and build the composed texts
// from those instead of working every part out again for each key. The public functions are
// made of these parts too, so both give the same texts.

#include <Vemo/vemo_export.h>

#include <QString>

#include <gpgme++/key.h>

#include <cstdint>

namespace Vemo::Formatting {

// The word complianceStringShort(key) shows, and its text in the library's language.
enum class ComplianceWord : std::uint8_t {
    Compliant,
    Disabled,
    Revoked,
    Expired,
    Invalid,
    Certified,
    NotCertified,
    NotChecked,
    Count,
};
ComplianceWord complianceWordShort(const GpgME::Key &key);
QString complianceWordText(ComplianceWord word);

// The length of prettyID(tail) if prettyID(id) ends with it (and it is not empty), else 0; told
// from the digits alone for a fingerprint and the key ID at its end.
VEMO_TESTS_EXPORT qsizetype prettyIDEndsWithID(const char *id, const char *tail);

// prettyName(userID), and whether it is the whole user ID, shown so because the engine's split
// of it into name, comment and address does not account for all of it.
QString prettyName(const GpgME::UserID &userID, bool &shownWhole);

// nameAndEmailForSummaryLine(key) from the key's first user ID, prettyName(key) and
// prettyEMail(key); with what prettyName() said of the first user ID being shown whole.
QString nameAndEmailForSummaryLine(const GpgME::UserID &first, const QString &name, const QString &email);
QString nameAndEmailForSummaryLine(
    const GpgME::UserID &first, const QString &name, const QString &email, bool shownWhole);
// What follows the name in summaryLine(key), from complianceStringShort(key), type(key) and
// creationDateString(key); summaryLine(key) is the name and this, joined by a blank.
QString summaryLineDetails(const QString &compliance, const QString &protocol, const QString &created);
QString summaryLine(const QString &nameAndEmail, const QString &details);

} // namespace Vemo::Formatting
