/* uses_library.c - a program another project would write: it packs the file named on its
 * command line into an archive, tests the archive, and turns it into a self-extracting
 * program, through the library's C entries alone. Exit status 0 when all three succeed. */
#include <unlha32.h>

#include <stdio.h>

static int run(const char *line)
{
    char report[UNLHA_REPORT_BUFFER_SIZE];
    const int result = Unlha(0, line, report, sizeof report);
    printf("> %s\n%s", line, report);
    return result;
}

int main(int argc, char **argv)
{
    char add[1024];
    if (argc != 2 || snprintf(add, sizeof add, "a packed.lzh \"%s\"", argv[1]) >= (int)sizeof add) {
        fprintf(stderr, "usage: uses_library FILE\n");
        return 2;
    }
    printf("library version %u\n", (unsigned)UnlhaGetVersion());
    if (run(add) != UNLHA_OK || run("t packed.lzh") != UNLHA_OK ||
        run("s packed.lzh") != UNLHA_OK) {
        return 1;
    }
    return 0;
}
