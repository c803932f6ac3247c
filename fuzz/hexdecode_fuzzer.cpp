// Feeds arbitrary bytes to the hex decoder (all three forms) and checks the encoder/decoder round
// trip on the bytes that survive it.
#include <Vemo/engine/exception.h>
#include <Vemo/engine/utils.h>

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool encodesLosslessly(unsigned char c)
{
    return (c >= 0x20 && c <= 0x7E) || c >= 0xA1;
}

void decodeAll(const std::string &input)
{
    std::string fromString;
    bool stringThrew = false;
    try {
        fromString = Vemo::hexdecode(input);
    } catch (const Vemo::Exception &) {
        stringThrew = true;
    }
    // The pointer and array forms stop at the first NUL; they agree with each other.
    const std::string cString(input.c_str());
    std::string fromPointer;
    bool pointerThrew = false;
    try {
        fromPointer = Vemo::hexdecode(input.c_str());
    } catch (const Vemo::Exception &) {
        pointerThrew = true;
    }
    QByteArray fromArray;
    bool arrayThrew = false;
    try {
        fromArray = Vemo::hexdecode(QByteArray(input.data(), static_cast<qsizetype>(input.size())));
    } catch (const Vemo::Exception &) {
        arrayThrew = true;
    }
    if (pointerThrew != arrayThrew) {
        std::abort();
    }
    if (!pointerThrew
        && fromPointer != std::string(fromArray.constData(), static_cast<std::size_t>(fromArray.size()))) {
        std::abort();
    }
    if (cString.size() == input.size()
        && (stringThrew != pointerThrew || (!stringThrew && fromString != fromPointer))) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    decodeAll(input);

    std::string lossless;
    lossless.reserve(size);
    for (const char c : input) {
        if (encodesLosslessly(static_cast<unsigned char>(c))) {
            lossless += c;
        }
    }
    const std::string encoded = Vemo::hexencode(lossless);
    if (Vemo::hexdecode(encoded) != lossless) {
        std::abort();
    }
    return 0;
}
