/* c_interface_test.c - a C program linked with libunlha32, as a C user would write one: it
 * packs a file and lists the archive with both callbacks set and no report buffer, and
 * checks what they received. Prints what failed; exit status 0 when all held. */
#include "unlha32.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Both callbacks get a pointer to the same record as their context, so one place shows what a
   command sent. main zeroes it before each command, so counts do not carry over. */
struct Seen {
    int reportLines;
    int problemLines;
    int lastKind;
    int doneCount;
    uint64_t lastTotal;
    uint64_t lastDone;
    char lastLine[256];
};

static void UNLHA_CALL onLine(void *context, int kind, const char *line)
{
    struct Seen *seen = (struct Seen *)context;
    if (kind == UNLHA_LINE_PROBLEM) {
        ++seen->problemLines;
    } else {
        ++seen->reportLines;
    }
    /* Copies the text so that it can be compared after Unlha has returned; a longer line is cut to
       255 characters and the terminator. */
    snprintf(seen->lastLine, sizeof seen->lastLine, "%s", line);
}

static void UNLHA_CALL onProgress(void *context, int kind, const ExtractingInfo *info)
{
    struct Seen *seen = (struct Seen *)context;
    seen->lastKind = kind;
    /* The closing notification leaves the totals alone, so after the command they still hold what
       the last notification before it said. */
    if (kind == UNLHA_NOTIFY_DONE) {
        ++seen->doneCount;
    } else {
        seen->lastTotal = info->TotalSize64;
        seen->lastDone = info->TotalDone64;
    }
}

static int failures = 0;

static void check(int condition, const char *what)
{
    /* A failed condition is counted and the program goes on, so one run can name several; the
       caller has to guard what depends on it, as main does with a null out. */
    if (!condition) {
        fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: c_interface_test FOLDER\n");
        return 2;
    }
    /* line takes the folder twice plus the command letter, quotes and names, hence more than
       double the size of file. */
    char file[4096], line[8300];
    snprintf(file, sizeof file, "%s/c.txt", argv[1]);
    FILE *out = fopen(file, "w");
    check(out != NULL, "the test file can be written");
    for (int i = 0; out != NULL && i < 1000; ++i) {
        fprintf(out, "line %d of a small text\n", i);
    }
    if (out != NULL) {
        fclose(out);
    }

    struct Seen seen;
    memset(&seen, 0, sizeof seen);
    check(UnlhaSetReportCallback(onLine, &seen) == 1, "UnlhaSetReportCallback returns 1");
    check(UnlhaSetProgressCallback(onProgress, &seen) == 1, "UnlhaSetProgressCallback returns 1");
    snprintf(line, sizeof line, "a \"%s/c.lzh\" \"%s/\" c.txt", argv[1], argv[1]);
    check(Unlha(0, line, NULL, 0) == UNLHA_OK, "a packs the file");
    check(seen.reportLines == 2, "a reports the member and the summary");
    check(seen.doneCount == 1 && seen.lastKind == UNLHA_NOTIFY_DONE, "kind 3 comes last, once");
    /* After the memset both are 0 and would compare equal, so the total must also be above 0. */
    check(seen.lastTotal > 0 && seen.lastDone == seen.lastTotal, "the total is reached");

    memset(&seen, 0, sizeof seen);
    snprintf(line, sizeof line, "l \"%s/c.lzh\" nomatch", argv[1]);
    check(Unlha(0, line, NULL, 0) == UNLHA_WARNING, "l of a pattern that matches nothing");
    check(seen.problemLines == 1, "one problem line");
    check(strcmp(seen.lastLine, "nomatch: no member matches") == 0, "the problem line's text");

    UnlhaSetReportCallback(NULL, NULL);
    UnlhaSetProgressCallback(NULL, NULL);
    /* Without this the problem counted by the previous command would still be in the record and
       the check below would fail. */
    memset(&seen, 0, sizeof seen);
    check(Unlha(0, line, NULL, 0) == UNLHA_WARNING && seen.problemLines == 0,
          "null callbacks receive nothing");
    return failures == 0 ? 0 : 1;
}
