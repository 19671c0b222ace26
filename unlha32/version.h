/* version.h - the library's version times 100 (101 = 1.01): what UnlhaGetVersion returns, and
 * what the build writes into the Windows version resource (read from here by CMakeLists.txt). */
#ifndef UNLHA32_VERSION_H
#define UNLHA32_VERSION_H

#define UNLHA_VERSION 101

#endif /* UNLHA32_VERSION_H */
