// exports.cpp - the library's three entry points, plain C, and nothing else.
#include "library.h"

#include "unlha32.h"

extern "C" {

UNLHA_EXPORT int UNLHA_CALL Unlha(UnlhaWindow window, const char *commandLine, char *output,
                                  uint32_t outputSize)
{
    return unlha::runUnlha(window, commandLine, output, outputSize);
}

UNLHA_EXPORT int UNLHA_CALL UnlhaSetOwnerWindow(UnlhaWindow window)
{
    unlha::setOwnerWindow(window);
    return 1;
}

UNLHA_EXPORT uint16_t UNLHA_CALL UnlhaGetVersion(void)
{
    return unlha::kVersion;
}

} // extern "C"
