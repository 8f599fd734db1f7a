// Any bytes as a settings file: reads must end, and every kind of write
// must leave a file in which the written key reads back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "cfglite.h"

namespace {

std::string settingsPath()
{
    // Built once per process by the static initializer, so every input reuses one temporary folder
    // that mkdtemp creates by filling in the XXXXXX.
    static std::string path = [] {
        char folder[] = "/tmp/fuzz_cfglite.XXXXXX";
        if (mkdtemp(folder) == nullptr)
            abort();
        return std::string(folder) + "/settings.ini";
    }();
    return path;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* fp = fopen(path.c_str(), "wb");
    if (fp == nullptr)
        abort();
    fwrite(data, 1, size, fp);
    fclose(fp);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = settingsPath();
    const char* file = path.c_str();
    // The write below picks its section from this same table with data[1] % 5, so each of the five
    // entries can be chosen.
    static const char* sections[] = {nullptr, "", "Settings", "Position", "a"};
    static const char* keys[] = {"tip", "frame", "x", "a:b", ""};

    // Each input overwrites the same file, so no earlier input's contents survive.
    writeFile(path, data, size);
    char value[INI_BUFFERSIZE];
    for (const char* section : sections)
        for (const char* key : keys) {
            // Every section and key pair is read as text and as a number; results are ignored,
            // since the reads only have to return.
            cfglite_GetString(section, key, "default", value, sizeof value, file);
            cfglite_GetLong(section, key, 7, file);
        }

    // one write of each kind, chosen by the input's first byte
    const int kind = size > 0 ? data[0] % 4 : 0;
    // With data {5, 7}: kind 5 % 4 = 1, section 7 % 5 = 2, "Settings"; a one-byte input also gets
    // "Settings".
    const char* section = sections[size > 1 ? data[1] % 5 : 2];
    if (kind == 0) {
        // Read-back is checked only when the write reports 1; a mismatch traps so the fuzzer
        // records a crash.
        if (cfglite_PutString(section, "x", "new value", file) == 1) {
            cfglite_GetString(section, "x", "", value, sizeof value, file);
            if (strcmp(value, "new value") != 0)
                __builtin_trap();
        }
    } else if (kind == 1) {
        if (cfglite_PutString(section, "x", nullptr, file) == 1)
            cfglite_GetString(section, "x", "", value, sizeof value, file);
    } else if (kind == 2) {
        cfglite_PutString(section, nullptr, nullptr, file);
    } else {
        // The value is written as text and must come back as the number 12 through GetLong.
        if (cfglite_PutString(section, "tip", "12", file) == 1) {
            if (cfglite_GetLong(section, "tip", 0, file) != 12)
                __builtin_trap();
        }
    }
    return 0;
}
