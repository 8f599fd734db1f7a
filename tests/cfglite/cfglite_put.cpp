// cfglite_put FILE SECTION KEY [VALUE]: one cfglite_PutString in a process
// of its own, for tests that preload a library into it. Without VALUE the
// key is deleted. Exit code 0 when the call returned 1, else 1.
#include "cfglite.h"

int main(int argc, char* argv[])
{
    if (argc < 4)
        return 2;
    const char* value = argc > 4 ? argv[4] : nullptr;
    return cfglite_PutString(argv[2], argv[3], value, argv[1]) == 1 ? 0 : 1;
}
