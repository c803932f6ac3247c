// A stand-in application: it includes installed headers and calls into the library.
#include <Vemo/engine/utils.h>

#include <cstdio>

int main()
{
    const std::string encoded = Vemo::hexencode(std::string("a b"));
    std::printf("%s\n", encoded.c_str());
    return encoded == "a+b" ? 0 : 1;
}
