/* unlha32.h - the C interface of the archiver library (libunlha32.so, loaded as "UNLHA32.DLL").
 *
 * Three entry points, plain C, nothing thrown across them. Text is in the ANSI code page
 * (UTF-8 on Linux). The library sends its notifications to the owner window as the message
 * registered under UNLHA_NOTIFY_MESSAGE_NAME, synchronously, on the thread that called Unlha.
 *
 * Beside them, two setters for C programs that have no window: a progress callback that
 * receives the same notifications, and a report callback that receives every report line as
 * the work goes, without the size limit of the report buffer (see the end of this file).
 */
#ifndef UNLHA32_H
#define UNLHA32_H

#include <stdint.h>

#ifdef _WIN32
/* The DLL's exports are listed, by their plain names, in its .def file. */
#define UNLHA_CALL __stdcall
#define UNLHA_EXPORT
#else
#define UNLHA_CALL
#define UNLHA_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A window handle: pointer-sized, opaque, 0 for "none". */
typedef uintptr_t UnlhaWindow;

/* Size of the report buffer the component always passes. */
#define UNLHA_REPORT_BUFFER_SIZE 8192

/* Name under which the notification message is registered. */
#define UNLHA_NOTIFY_MESSAGE_NAME "wm_arcextract"

/* Notification kinds, sent as the message's first parameter (wParam). */
enum {
    UNLHA_NOTIFY_ITEM_BEGIN = 0, /* an item begins; lParam -> ExtractingInfo */
    UNLHA_NOTIFY_PROGRESS = 1,   /* lParam -> ExtractingInfo with FileSize and WriteSize */
    UNLHA_NOTIFY_ITEM_END = 2,   /* an item ends; lParam -> ExtractingInfo */
    UNLHA_NOTIFY_DONE = 3 /* the whole operation ends (always sent); lParam -> ExtractingInfo */
};

/* Result codes of Unlha. */
enum {
    UNLHA_OK = 0,
    UNLHA_WARNING = 1,          /* some items were skipped, the rest was done */
    UNLHA_FATAL = 2,            /* nothing or not all was done; files are as they were */
    UNLHA_BAD_COMMAND_LINE = 7, /* the command line did not parse; no file touched */
    UNLHA_OUT_OF_MEMORY = 8,
    UNLHA_BUSY = 9 /* called from inside a notification handler */
};

#define UNLHA_ITEM_NAME_CAPACITY 1024

/* The progress record. The first two fields are the ones every caller relies on.
 * For items of 4 GiB and more, FileSize and WriteSize are scaled down by the same power
 * of two, so their ratio stays right. */
typedef struct ExtractingInfo {
    uint32_t FileSize;  /* size of the item being processed (scaled, see above) */
    uint32_t WriteSize; /* how much of it is done; only rises, reaches FileSize */
    uint32_t ItemIndex; /* 0-based index of the item within the operation */
    uint32_t Reserved;
    uint64_t FileSize64; /* the unscaled sizes */
    uint64_t WriteSize64;
    /* the item's stored path in the ANSI code page (UTF-8 on Linux), zero-terminated */
    char ItemName[UNLHA_ITEM_NAME_CAPACITY];
    /* The whole operation: the bytes of all its items (0 when not known beforehand, as for
     * `s`) and how many of them are done, ended items and the current one together. */
    uint64_t TotalSize64;
    uint64_t TotalDone64;
} ExtractingInfo;

/* Runs one command line. window: where notifications go unless UnlhaSetOwnerWindow named
 * another (0 = nowhere). commandLine: zero-terminated. output/outputSize: the report buffer;
 * the report always ends with a zero byte inside it (null or size 0 is allowed).
 * Returns one of the result codes above. */
typedef int(UNLHA_CALL *UnlhaFunction)(UnlhaWindow window, const char *commandLine, char *output,
                                       uint32_t outputSize);
/* Sets the window that receives the notifications of later calls. Returns 1. */
typedef int(UNLHA_CALL *UnlhaSetOwnerWindowFunction)(UnlhaWindow window);
/* The library's version times 100. */
typedef uint16_t(UNLHA_CALL *UnlhaGetVersionFunction)(void);

UNLHA_EXPORT int UNLHA_CALL Unlha(UnlhaWindow window, const char *commandLine, char *output,
                                  uint32_t outputSize);
UNLHA_EXPORT int UNLHA_CALL UnlhaSetOwnerWindow(UnlhaWindow window);
UNLHA_EXPORT uint16_t UNLHA_CALL UnlhaGetVersion(void);

/* --- Callbacks, for C programs ---
 *
 * Both are process-wide settings for later calls of Unlha, like the owner window; a null
 * callback turns it off (the default). They are called synchronously on the thread that
 * called Unlha, from inside that call; a call of Unlha from inside one returns UNLHA_BUSY.
 * `context` is passed back as given. Nothing may be thrown (or longjmp'd) out of them. */

/* Receives every notification (kind as above, info valid during the call only), in addition
 * to the owner window. */
typedef void(UNLHA_CALL *UnlhaProgressCallback)(void *context, int kind,
                                                const ExtractingInfo *info);

/* Kinds of report lines. */
enum {
    UNLHA_LINE_REPORT = 0, /* work done: a member added, extracted, listed; a summary */
    UNLHA_LINE_PROBLEM = 1 /* something skipped, damaged or refused; a bad command line */
};

/* Receives each report line as soon as it is made: zero-terminated, in the ANSI code page
 * (UTF-8 on Linux), without its line end, valid during the call only. Every line still goes
 * to the report buffer as well, with its limit; a caller that only wants the lines passes a
 * null buffer. */
typedef void(UNLHA_CALL *UnlhaReportCallback)(void *context, int kind, const char *line);

/* Set the callbacks. Return 1. */
typedef int(UNLHA_CALL *UnlhaSetProgressCallbackFunction)(UnlhaProgressCallback callback,
                                                          void *context);
typedef int(UNLHA_CALL *UnlhaSetReportCallbackFunction)(UnlhaReportCallback callback,
                                                        void *context);

UNLHA_EXPORT int UNLHA_CALL UnlhaSetProgressCallback(UnlhaProgressCallback callback, void *context);
UNLHA_EXPORT int UNLHA_CALL UnlhaSetReportCallback(UnlhaReportCallback callback, void *context);

#ifdef __cplusplus
}
#endif

#endif /* UNLHA32_H */
