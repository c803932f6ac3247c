// A stand-in application: it includes installed headers and calls into the library. Headers that
// need C++20 are among them, since the application sets no standard of its own.
#include <Vemo/engine/cryptoconfigutils.h>
#include <Vemo/engine/utils.h>
#include <Vemo/filters/expirychecker.h>
#include <Vemo/filters/expirycheckersettings.h>

#include <chrono>
#include <cstdio>

int main()
{
    const std::string encoded = Vemo::hexencode(std::string("a b"));
    std::printf("%s\n", encoded.c_str());
    if (encoded != "a+b") {
        return 1;
    }
    const Vemo::ExpiryCheckerSettings settings(
        std::chrono::days(30), std::chrono::days(14), std::chrono::days(14), std::chrono::days(7));
    if (settings.chainCertThreshold() != std::chrono::days(7)) {
        return 1;
    }
    // The applications' automated checks override engine options through the installed header.
    const Vemo::Tests::FakeCryptoConfigIntValue fake("gpg", "consumer-check", 42);
    return Vemo::getCryptoConfigIntValue("gpg", "consumer-check", 0) == 42 ? 0 : 1;
}
