// sfx.cpp - the s command: making a self-extracting program from an archive. The program
// itself and this command are built together with the self-extracting stub (issue #6);
// until then the command says so and touches nothing.
#include "commands/commands.h"

#include "unlha32.h"

namespace unlha {

int runMakeSfx(CommandContext &context)
{
    context.report.problem(context.line.archive,
                           "making self-extracting programs is not available yet; nothing written");
    return UNLHA_FATAL;
}

} // namespace unlha
