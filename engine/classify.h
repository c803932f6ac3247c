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

// The class of a file by its name, the mail-file rules, its MIME type and its first 4096 bytes;
// 0 for a missing file or when nothing matches.
VEMO_EXPORT unsigned int classify(const QString &filename);
// The bits that all files have in common; 0 for an empty list.
VEMO_EXPORT unsigned int classify(const QStringList &fileNames);
// The class of data by the engine's detection of its type; 0 when it is not recognised.
VEMO_EXPORT unsigned int classifyContent(const QByteArray &data);

// The names of the set bits, joined with ", ".
VEMO_EXPORT QString printableClassification(unsigned int classification);

// The signed data of a detached signature file (its name without the last extension) when that
// file exists; else a null string (also for a signature without extension).
VEMO_EXPORT QString findSignedData(const QString &signatureFileName);
// The existing detached signatures of a file (the file's name plus a signature extension).
VEMO_EXPORT QStringList findSignatures(const QString &signedDataFileName);
// The input name without a known extension, else the input name plus ".out".
VEMO_EXPORT QString outputFileName(const QString &input);
// An extension (without dot) for data of this class; "pgp" for binary OpenPGP when
// usePGPFileExt; a null string when no known extension fits.
VEMO_EXPORT QString outputFileExtension(unsigned int classification, bool usePGPFileExt);

// 40 or 64 hexadecimal digits.
VEMO_EXPORT bool isFingerprint(const QString &fpr);
// Whether the file exists and its name matches a file pattern of a checksum definition.
VEMO_EXPORT bool isChecksumFile(const QString &file);

} // namespace Vemo
