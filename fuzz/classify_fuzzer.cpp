// Feeds arbitrary bytes to the content classification and checks that the answer is one of the
// classes the engine's data types map to.
#include <Vemo/engine/classify.h>

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace Vemo::FileClass;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const unsigned int c = Vemo::classifyContent(bytes);
    const unsigned int known[] = {
        0,
        OpenPGP | OpaqueSignature,
        OpenPGP | CipherText,
        OpenPGP | Certificate,
        CMS | DetachedSignature | OpaqueSignature | ClearsignedMessage,
        CMS | CipherText,
        CMS | Certificate,
        CMS | Binary | ExportedPSM,
        OpenPGP | DetachedSignature,
    };
    if (std::find(std::begin(known), std::end(known), c) == std::end(known)) {
        std::abort();
    }
    if (Vemo::printableClassification(c).isEmpty() != (c == 0)) {
        std::abort();
    }
    return 0;
}
