// probe_library.cpp - a tiny library built several times under different file names and
// folders; each build answers which copy it is, so a test sees which file the loader took.
extern "C" __attribute__((visibility("default"))) const char *probeOrigin()
{
    return PROBE_ORIGIN;
}
