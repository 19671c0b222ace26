# Settings every Windows target shares: Unicode Win32 headers of Windows 7 and later, and
# 64-bit file offsets in the C runtime.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601
                        _FILE_OFFSET_BITS=64)
