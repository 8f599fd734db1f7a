/*
 * test_startup.cpp - the road from start-up to the end of the process:
 * folders, the tip of the day, File > Exit and the exit code.
 */
#include "EditorFixture.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment is copied below into the child's environment, so that the child gets the
// same variables except for HOME.
extern char** environ;

namespace
{

// The tips as the source tree holds them, one a line.
std::vector<wxString> SourceTips()
{
    // Each line of the tips file is one tip, read as UTF-8. If the file cannot be opened, the
    // vector stays empty and the size assertions in the tests fail.
    std::vector<wxString> tips;
    std::ifstream in(VERSELLA_SOURCE_DOC "/versella.tips");
    std::string line;
    while (std::getline(in, line))
        tips.push_back(wxString::FromUTF8(line));
    return tips;
}

void MakeFolder(const wxString& path)
{
    // wxPATH_MKDIR_FULL creates missing parents, so "X/bin/doc" needs one call. A failing ASSERT
    // only leaves this helper; the calling test goes on.
    ASSERT_TRUE(wxFileName::Mkdir(path, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
}

} // namespace

class EditorStartup : public EditorTest
{
};

TEST_F(EditorStartup, FirstStartShowsTheFirstTipOverTheMainWindow)
{
    const std::vector<wxString> tips = SourceTips();
    ASSERT_GE(tips.size(), 12u);

    TipDialogSeen seen;
    VersellaFrameCode* frame = StartAnsweringTip(true, &seen);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(seen.shown);
    // With no settings file the tip index starts at 0, so tips[0] is shown.
    EXPECT_EQ(seen.tip, tips[0]);
    EXPECT_TRUE(seen.boxChecked);
    EXPECT_EQ(seen.parent, frame);
    EXPECT_TRUE(frame->IsShown());
    // The provider goes on after the tip it showed.
    EXPECT_EQ(g_app->m_tipIndex, 1);
}

TEST_F(EditorStartup, StoredTipIndexPicksTheTipAndMovesOn)
{
    const std::vector<wxString> tips = SourceTips();
    ASSERT_GE(tips.size(), 7u);
    // The stored index is zero-based: tip=5 shows tips[5], the provider moves on to 6, and that 6
    // is what the close stores.
    WriteSettings("[Settings]\ntip=5\n");

    TipDialogSeen seen;
    ASSERT_NE(StartAnsweringTip(true, &seen), nullptr);
    EXPECT_EQ(seen.tip, tips[5]);
    EXPECT_EQ(g_app->m_tipIndex, 6);
    CloseEditor();
    EXPECT_EQ(ReadSettings()["Settings/tip"], "6");
}

TEST_F(EditorStartup, ClearingTheTipBoxSwitchesTipsOff)
{
    ASSERT_NE(StartAnsweringTip(false, nullptr), nullptr);
    // Clearing the box sets the index to -1. That value is stored, and at the next start it
    // suppresses the dialog.
    EXPECT_EQ(g_app->m_tipIndex, -1);
    CloseEditor();
    EXPECT_EQ(ReadSettings()["Settings/tip"], "-1");

    // The next start shows no tip.
    VersellaFrameCode* frame = StartExpectingNoDialog();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(g_app->m_tipIndex, -1);
}

TEST_F(EditorStartup, FoldersOfTheProgram)
{
    ASSERT_NE(StartWithoutTips(), nullptr);

    const wxString executable = wxStandardPaths::Get().GetExecutablePath();
    EXPECT_EQ(g_app->m_programDir, wxPathOnly(executable));
    // The build tree mirrors the installation: bin/ beside doc/.
    EXPECT_EQ(g_app->m_docDir, wxPathOnly(g_app->m_programDir) + "/doc");
    EXPECT_TRUE(wxFileExists(g_app->m_docDir + "/versella.tips"));
    EXPECT_EQ(g_app->m_dataDir, Home() + "/.editor_tests");
    EXPECT_TRUE(wxDirExists(g_app->m_dataDir));
}

TEST_F(EditorStartup, DataFolderIsCreatedAtStartUp)
{
    // The folder must be absent beforehand, so the check after Start proves that Start made it.
    ASSERT_FALSE(wxDirExists(Home() + "/.editor_tests"));
    ASSERT_NE(Start(), nullptr);
    EXPECT_TRUE(wxDirExists(Home() + "/.editor_tests"));
}

// The documentation folder: beside the program folder first, then inside
// it, else the program folder itself.
TEST_F(EditorStartup, DocumentationFolderChoice)
{
    const wxString x = Home() + "/X";
    MakeFolder(x + "/bin");
    // With only bin present, no doc folder exists, and the program folder itself is the answer.
    EXPECT_EQ(FindDocDir(x + "/bin"), x + "/bin");

    MakeFolder(x + "/bin/doc");
    EXPECT_EQ(FindDocDir(x + "/bin"), x + "/bin/doc");

    MakeFolder(x + "/doc");
    // Now both X/doc and X/bin/doc exist; the sibling of the program folder wins.
    EXPECT_EQ(FindDocDir(x + "/bin"), x + "/doc");

    // A plain file named doc is no folder.
    const wxString y = Home() + "/Y";
    MakeFolder(y + "/bin");
    std::ofstream(std::string((y + "/doc").utf8_str())) << "not a folder";
    EXPECT_EQ(FindDocDir(y + "/bin"), y + "/bin");
}

TEST_F(EditorStartup, FileExitClosesTheWindowAndStoresTheSettings)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->ProcessCommand(wxID_EXIT));
    // The window goes away through the event loop, so RunUntil pumps events until the frame leaves
    // the top-level list.
    EXPECT_TRUE(RunUntil([&] { return wxTopLevelWindows.Find(frame) == nullptr; }));

    std::map<std::string, std::string> keys = ReadSettings();
    // Eight keys, the full set that a close writes.
    EXPECT_EQ(keys.size(), 8u);
    EXPECT_EQ(keys["Settings/tip"], "-1");
    EXPECT_EQ(keys["Position/preview"], "320 240");
}

// The editor as a program: started with arguments, which it ignores, it
// runs until File > Exit and then ends with exit code 0, its settings
// written.
TEST_F(EditorStartup, ProcessEndsWithZeroAfterFileExit)
{
    const wxString dataDir = Home() + "/.editor_exit_app";
    MakeFolder(dataDir);
    std::ofstream(std::string((dataDir + "/versella.ini").utf8_str()))
        << "[Settings]\ntip=-1\n[Position]\nframe=640 480\n";

    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable)
    {
        // rfind with position 0 is a prefix test. It drops every HOME entry, so only the one
        // appended after the loop reaches the child, and the child's data folder lies under
        // Home().
        if (std::string(*variable).rfind("HOME=", 0) != 0)
            environment.push_back(*variable);
    }
    environment.push_back("HOME=" + Home().utf8_string());
    std::vector<char*> envp;
    // The pointers point into the strings in environment, which must not change until the spawn is
    // done. posix_spawn needs the final null.
    for (std::string& variable : environment)
        envp.push_back(&variable[0]);
    envp.push_back(nullptr);

    std::string program = EDITOR_EXIT_APP;
    std::string option = "--no-such-option";
    std::string track = Home().utf8_string() + "/song.mp3";
    // posix_spawn takes argv as mutable char pointers, hence &program[0] and not c_str().
    char* argv[] = { &program[0], &option[0], &track[0], nullptr };

    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv,
                          envp.data()),
              0);

    int status = 0;
    // WNOHANG makes waitpid poll without blocking, so RunUntil can keep the event loop turning for
    // up to 60000 ms.
    const bool ended = RunUntil(
        [&] { return waitpid(child, &status, WNOHANG) == child; }, 60000);
    if (!ended)
    {
        // After a timeout the child is killed and reaped before the test fails, so no process is
        // left running.
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the editor did not end after File > Exit";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::ifstream in(std::string((dataDir + "/versella.ini").utf8_str()));
    std::string text((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
    // Each key is searched as a substring of the file. frame=640 480 shows that the stored size
    // was kept; preview=320 240 is the default.
    for (const char* key : { "tip=-1", "synctimer=", "toolbar=", "textwindow=",
                             "highlight=", "lyricsfont=", "frame=640 480",
                             "preview=320 240" })
        EXPECT_NE(text.find(key), std::string::npos) << key << " in\n" << text;
}
