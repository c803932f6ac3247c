#pragma once

#include <Vemo/vemo_export.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Vemo {

// What kind of cryptographic file a file is, as a bit set.
namespace FileClass {
enum : unsigned int {
    CMS = 0x0001,
    OpenPGP = 0x0002,

    Binary = 0x0004,
    Ascii = 0x0008,

    DetachedSignature = 0x0010,
    OpaqueSignature = 0x0020,
    ClearsignedMessage = 0x0040,

    CipherText = 0x0080,

    ImportableData = 0x0100,
    Certificate = 0x0200 | ImportableData,
    ExportedPSM = 0x0400 | ImportableData,

    CertificateRequest = 0x0800,

    RevocationList = 0x1000,

    MimeFile = 0x2000,

    // Set only by the extension table, for extensions that many kinds of files use.
    ContentCheckNeeded = 0x8000,
};
}

// The class of a file, decided by the first rule that applies:
//  1. a path that is missing or no regular file (a folder, a named pipe, a device) has no class, 0;
//  2. a mail file by name: "msg.asc", "smime.p7m", "openpgp-encrypted-message.asc",
//     "OpenPGP encrypted message.asc", "Pelmar_MIME_structure.txt" or ".mime" (also as copies
//     such as "msg(1).asc"), and, unless "p7mWithoutExtensionAreEmail" in "vemo-classifyrc" is
//     false, any "NAME.p7m" without a further extension: Ascii | MimeFile (0x2008), whatever the
//     content;
//  3. a mail file by MIME type (message/rfc822, application/mbox): 0x2008;
//  4. content the engine recognises (the first 4096 bytes): the content's class, which replaces
//     the class of the name entirely;
//  5. otherwise the class of the file's extension: every kind of file that extension is used for,
//     with ContentCheckNeeded for the many-purpose extensions asc, gpg, pem and pgp.
//
// Consequences a caller meets, for files made by GnuPG 2.2 (printableClassification() in the
// last column):
//
//   file name        content                          class   printed
//   key.asc          armoured public key              0x0302  OpenPGP, Certificate, ExportedPSM
//   key.gpg          binary public key                0x0302  OpenPGP, Certificate, ExportedPSM
//   clear.txt.asc    clear-signed message             0x0022  OpenPGP, OpaqueSignature
//   signed.txt.asc   armoured signed message          0x0022  OpenPGP, OpaqueSignature
//   signed.txt.gpg   binary signed message            0x0022  OpenPGP, OpaqueSignature
//   data.txt.asc     armoured detached signature      0x0012  OpenPGP, DetachedSignature
//   data.txt.sig     binary detached signature        0x0012  OpenPGP, DetachedSignature
//   secret.txt.asc   armoured encrypted message       0x0082  OpenPGP, CipherText
//   secret.txt.gpg   binary encrypted message         0x0082  OpenPGP, CipherText
//   own.der, own.pem X.509 certificate, DER or PEM    0x0301  CMS, Certificate, ExportedPSM
//   cms.txt.p7s      S/MIME signature                 0x0071  CMS, DetachedSignature,
//                                                             OpaqueSignature, ClearsignedMessage
//   cms.txt.p7m      S/MIME encrypted                 0x0081  CMS, CipherText
//   smime.p7m        anything                         0x2008  Ascii, MimeFile
//   data.p7m         anything                         0x2008  Ascii, MimeFile
//   report.pdf.p7m   not recognised                   0x008D  CMS, Binary, Ascii, CipherText
//   notes.asc        not recognised (plain text)      0x87BA  OpenPGP, Ascii, DetachedSignature,
//                                                             OpaqueSignature, CipherText,
//                                                             Certificate, ExportedPSM
//   notes.gpg        not recognised (plain text)      0x87A6  OpenPGP, Binary, OpaqueSignature,
//                                                             CipherText, Certificate, ExportedPSM
//   notes.txt        not recognised                   0       (empty)
//
// So a recognised content carries neither Binary nor Ascii: whether it is armoured is not told.
// The engine reports a clear-signed message as signed data, which is the class of an opaque
// signature. A class with ContentCheckNeeded comes from the name alone and holds every
// possibility of the extension. Certificate and ExportedPSM share the ImportableData bit, so
// printableClassification() names both for either; test the bits rather than the printed names:
// (classification & FileClass::Certificate) == FileClass::Certificate.
VEMO_EXPORT unsigned int classify(const QString &filename);
// The bits that all files have in common; 0 for an empty list.
VEMO_EXPORT unsigned int classify(const QStringList &fileNames);
// The class of data by the engine's detection of its type; 0 when it is not recognised.
VEMO_EXPORT unsigned int classifyContent(const QByteArray &data);

// The names of the set bits, joined with ", ".
VEMO_EXPORT QString printableClassification(unsigned int classification);

// The signed data of a detached signature file (its name without the last extension) when that
// is a regular file; else a null string (also for a signature without extension).
VEMO_EXPORT QString findSignedData(const QString &signatureFileName);
// The detached signatures of a file that are regular files (the file's name plus a signature
// extension, in the order asc, p7s, pem, sig).
VEMO_EXPORT QStringList findSignatures(const QString &signedDataFileName);
// The input name without a known extension, else the input name plus ".out".
VEMO_EXPORT QString outputFileName(const QString &input);
// An extension (without dot) for data of this class; "pgp" for binary OpenPGP when
// usePGPFileExt; a null string when no known extension fits.
VEMO_EXPORT QString outputFileExtension(unsigned int classification, bool usePGPFileExt);

// 40 or 64 hexadecimal digits.
VEMO_EXPORT bool isFingerprint(const QString &fpr);
// Whether the file is a regular file and its name matches a file pattern of a checksum
// definition (see ChecksumDefinition).
VEMO_EXPORT bool isChecksumFile(const QString &file);

} // namespace Vemo
