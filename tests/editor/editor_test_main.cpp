/*
 * editor_test_main.cpp - the editor tests' entry point. The toolkit is
 * started by the first test that needs it (listing the tests needs no
 * display) and shut down after the last.
 */
#include "EditorFixture.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    SetTestProgramArguments(argc, argv);
    const int result = RUN_ALL_TESTS();
    ShutDownToolkit();
    return result;
}
