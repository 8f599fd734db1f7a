// Reading back what the preloaded sync probe recorded (sync_probe.h).
#ifndef VERSELLA_TESTS_SYNC_STEPS_H
#define VERSELLA_TESTS_SYNC_STEPS_H

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sync_probe.h"

// One step of a program's syncing, in the order the program took them.
struct SyncStep
{
    std::string what; // "fsync file", "fsync folder" or "rename"
    std::string name; // the file or folder synced, or the renamed file
    std::string to;   // for a rename: the new name
    long long size;   // for a file: its size when synced
    uint64_t hash;    // for a file: its content hash when synced
};

// The content hash the probe records for a file holding `bytes`.
inline uint64_t ContentHash(const std::string& bytes)
{
    return syncProbeHash(SYNC_PROBE_HASH_START,
                         reinterpret_cast<const unsigned char*>(bytes.data()),
                         bytes.size());
}

// The steps recorded in the log file `logName`.
inline std::vector<SyncStep> ReadSyncSteps(const std::string& logName)
{
    std::ifstream log(logName, std::ios::binary);
    std::vector<SyncStep> steps;
    std::string line;
    while (std::getline(log, line))
    {
        std::istringstream fields(line);
        SyncStep step{"", "", "", -1, 0};
        std::string verb, kind;
        fields >> verb;
        if (verb == "rename")
        {
            step.what = "rename";
            fields >> step.name >> step.to;
        }
        else
        {
            fields >> kind;
            step.what = verb + " " + kind;
            if (kind == "file")
                fields >> step.size >> std::hex >> step.hash;
            fields >> std::ws;
            std::getline(fields, step.name);
        }
        steps.push_back(step);
    }
    return steps;
}

#endif // VERSELLA_TESTS_SYNC_STEPS_H
