// export.h - visibility of the platform library's interface.
#pragma once

#if defined(_WIN32)
// A static library on Windows: registered messages are the system's there, so nothing needs
// one shared copy, and the archiver library then depends on system DLLs alone.
#define PLATFORM_API
#else
#define PLATFORM_API __attribute__((visibility("default")))
#endif
