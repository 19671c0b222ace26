// exports.cpp - the library's entry points, plain C, and nothing else: the three every
// caller uses and the two callback setters.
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

UNLHA_EXPORT int UNLHA_CALL UnlhaSetProgressCallback(UnlhaProgressCallback callback, void *context)
{
    unlha::setProgressCallback(callback, context);
    return 1;
}

UNLHA_EXPORT int UNLHA_CALL UnlhaSetReportCallback(UnlhaReportCallback callback, void *context)
{
    unlha::setReportCallback(callback, context);
    return 1;
}

} // extern "C"
