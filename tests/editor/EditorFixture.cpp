/*
 * EditorFixture.cpp - running the real editor inside a test.
 */
#include "EditorFixture.h"

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/mediactrl.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{

// Owned copies of the program's arguments. StartToolkit builds argv from pointers into these
// strings, so they must not change while the toolkit runs.
std::vector<std::string> g_arguments;
// Set only after wxEntryStart succeeds. It makes StartToolkit and ShutDownToolkit do nothing when
// called a second time.
bool g_toolkitStarted = false;

// The toolkit's log: errors and warnings would otherwise show as message
// boxes at the next idle time. Here they fail the running test.
class TestLog : public wxLog
{
protected:
    void DoLogRecord(wxLogLevel level, const wxString& message,
                     const wxLogRecordInfo& WXUNUSED(info)) override
    {
        // Lower wxLogLevel values are more severe, so this fails the test on warnings and errors
        // and drops info and debug messages.
        if (level <= wxLOG_Warning)
            ADD_FAILURE() << "the toolkit logged: " << message.utf8_string();
    }
};

// Toolkit assertions are programming errors, in the editor or in a test.
void FailOnAssert(const wxString& file, int line, const wxString& func,
                  const wxString& cond, const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str(), line)
        << "toolkit assertion in " << func.utf8_string() << ": "
        << cond.utf8_string() << " " << msg.utf8_string();
}

void StartToolkit()
{
    if (g_toolkitStarted)
        return;

    // The application object that OnInit runs on; the toolkit deletes it
    // when it shuts down.
    wxApp::SetInstance(new VersellaApp);

    // Kept static so that the pointers handed to wxEntryStart stay valid after this function
    // returns.
    static std::vector<char*> argv;
    for (std::string& argument : g_arguments)
        argv.push_back(&argument[0]);
    // The array ends with nullptr like a C main's argv, and argc leaves that entry out.
    argv.push_back(nullptr);
    int argc = static_cast<int>(argv.size()) - 1;

    // Installed before wxEntryStart, so assertions raised during start-up also fail the test.
    wxSetAssertHandler(FailOnAssert);
    ASSERT_TRUE(wxEntryStart(argc, argv.data()));
    // SetActiveTarget returns the previous log target, and that target is deleted here.
    delete wxLog::SetActiveTarget(new TestLog);
    // If wxEntryStart failed, ASSERT_TRUE has already returned, the flag stays false, and SetUp's
    // ASSERT_TRUE(g_toolkitStarted) fails.
    g_toolkitStarted = true;
}

std::string Trimmed(const std::string& text)
{
    // Spaces, tabs and carriage returns are stripped from both ends. For example, " a = b \r"
    // becomes "a = b", and a line of only blanks becomes "".
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Depth-first search: each child is matched before its own descendants, and an earlier sibling's
// whole subtree is searched before the next sibling.
wxWindow* FindChild(wxWindow* parent, const std::function<bool(wxWindow*)>& match)
{
    for (wxWindow* child : parent->GetChildren())
    {
        if (match(child))
            return child;
        if (wxWindow* found = FindChild(child, match))
            return found;
    }
    return nullptr;
}

} // namespace

void SetTestProgramArguments(int argc, char** argv)
{
    // An empty argument list gets a program name, so argv[0] always exists when the toolkit
    // starts.
    g_arguments.assign(argv, argv + argc);
    if (g_arguments.empty())
        g_arguments.push_back("editor_tests");
}

void ShutDownToolkit()
{
    if (!g_toolkitStarted)
        return;
    wxEntryCleanup();
    g_toolkitStarted = false;
}

// ------------------------------------------------------------ dialog hook

EditorDialogHook::EditorDialogHook(const char* file, int line,
                                   const char* func)
    : wxTestingModalHook(file, line, func), m_testFile(file), m_testLine(line)
{
}

int EditorDialogHook::Enter(wxDialog* dialog)
{
    const int answer = wxTestingModalHook::Enter(dialog);
    // A wxID_NONE answer becomes wxID_CANCEL, so a dialog that was not expected closes as
    // cancelled instead of blocking the test.
    return answer == wxID_NONE ? wxID_CANCEL : answer;
}

void EditorDialogHook::ReportFailure(const wxString& message)
{
    // Without a recorded test file, the failure is placed in this source file at the stored line.
    ADD_FAILURE_AT(m_testFile ? m_testFile : __FILE__, m_testLine)
        << message.utf8_string();
}

MessageBoxAnswer::MessageBoxAnswer(int button, MessageBoxSeen* seen)
    : m_button(button), m_seen(seen)
{
}

int MessageBoxAnswer::OnInvoked(wxMessageDialog* dialog) const
{
    // The record is optional; without one, only the chosen button is returned.
    if (m_seen)
    {
        m_seen->shown = true;
        m_seen->message = dialog->GetMessage();
        m_seen->caption = dialog->GetCaption();
        m_seen->style = dialog->GetMessageDialogStyle();
        m_seen->parent = dialog->GetParent();
    }
    return m_button;
}

TipDialogAnswer::TipDialogAnswer(bool keepShowingTips, TipDialogSeen* seen)
    : m_keepShowingTips(keepShowingTips), m_seen(seen)
{
}

int TipDialogAnswer::OnInvoked(wxDialog* dialog) const
{
    // (dynamic_cast rather than the toolkit's wxDynamicCast, whose first
    // step is an unchecked downcast that UBSan rightly reports)
    wxCheckBox* box = dynamic_cast<wxCheckBox*>(FindChild(
        dialog, [](wxWindow* w) { return dynamic_cast<wxCheckBox*>(w) != nullptr; }));
    wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(FindChild(
        dialog, [](wxWindow* w) { return dynamic_cast<wxTextCtrl*>(w) != nullptr; }));
    // The tip dialog is recognised by having both a checkbox and a text control somewhere in its
    // window tree. Any other dialog fails the test and is cancelled.
    if (!box || !text)
    {
        ADD_FAILURE() << "expected the tip of the day, got a dialog titled \""
                      << dialog->GetTitle().utf8_string() << "\"";
        return wxID_CANCEL;
    }
    if (m_seen)
    {
        m_seen->shown = true;
        m_seen->tip = text->GetValue();
        m_seen->boxChecked = box->GetValue();
        m_seen->parent = dialog->GetParent();
    }
    // Unchecking the box before returning wxID_CLOSE is how this answer switches the tips off at
    // start-up.
    if (!m_keepShowingTips)
        box->SetValue(false);
    return wxID_CLOSE;
}

wxString TipDialogAnswer::GetDefaultDescription() const
{
    return "the tip of the day dialog";
}

// ------------------------------------------------------- window access

bool EditorTestAccess::LoadTrack(VersellaFrameCode& f, const wxString& path)
{
    // The length and probe state are reset before Load. A failed load therefore leaves them reset,
    // while the file name, directory and volume stay unchanged.
    f.m_trackLength = -1;
    f.m_probeFailed = false;
    if (!f.m_mediaCtrl->Load(path))
        return false;
    f.m_volume = f.m_mediaCtrl->GetVolume();
    f.m_fileName = path;
    f.m_directory = wxPathOnly(path);
    return true;
}

wxButton* EditorTestAccess::PlayButton(VersellaFrameCode& f)
{
    return f.m_buttonPlay;
}

wxButton* EditorTestAccess::PauseButton(VersellaFrameCode& f)
{
    return f.m_buttonPause;
}

// ---------------------------------------------------------------- fixture

void EditorTest::SetUp()
{
    StartToolkit();
    ASSERT_TRUE(g_toolkitStarted);

    // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the path of the folder it
    // created.
    std::string pattern =
        (wxFileName::GetTempDir() + "/versella-editor-test-XXXXXX").utf8_string();
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    m_home = wxString::FromUTF8(pattern);
    // HOME points at the new folder, so the settings file under the user data directory belongs to
    // this test alone.
    ASSERT_EQ(setenv("HOME", pattern.c_str(), 1), 0);
}

void EditorTest::TearDown()
{
    // A failed test may leave its window open.
    while (!wxTopLevelWindows.empty())
    {
        // Destroy is deferred, so events are run until the window has left the list before the
        // next window is taken.
        wxWindow* window = wxTopLevelWindows.front();
        window->Destroy();
        RunUntil([&] { return wxTopLevelWindows.Find(window) == nullptr; });
    }
    // m_home is empty when SetUp stopped before the folder was created.
    if (!m_home.empty())
        wxFileName::Rmdir(m_home, wxPATH_RMDIR_RECURSIVE);
}

wxString EditorTest::SettingsPath() const
{
    return wxStandardPaths::Get().GetUserDataDir() + "/versella.ini";
}

void EditorTest::WriteSettings(const std::string& text) const
{
    const wxString folder = wxPathOnly(SettingsPath());
    if (!wxDirExists(folder))
    {
        ASSERT_TRUE(wxMkdir(folder));
    }
    std::ofstream out(SettingsPath().utf8_string(), std::ios::binary);
    out << text;
    // Checked before the stream closes at the end of the scope.
    ASSERT_TRUE(out.good());
}

std::string EditorTest::ReadSettingsText() const
{
    // When the file is missing, nothing is copied and the result is an empty string.
    std::ifstream in(SettingsPath().utf8_string(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::map<std::string, std::string> EditorTest::ReadSettings() const
{
    std::map<std::string, std::string> keys;
    std::istringstream in(ReadSettingsText());
    std::string line, section;
    // Lines are split at their first '='. For example, "[Settings]" followed by "tip = -1" gives
    // the key "Settings/tip" with the value "-1". Keys before any section get a leading "/", a
    // later duplicate overwrites an earlier one, and other lines are ignored.
    while (std::getline(in, line))
    {
        line = Trimmed(line);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
            section = line.substr(1, line.size() - 2);
        else if (line.find('=') != std::string::npos)
            keys[section + "/" + Trimmed(line.substr(0, line.find('=')))] =
                Trimmed(line.substr(line.find('=') + 1));
    }
    return keys;
}

VersellaFrameCode* EditorTest::Start()
{
    return StartAnsweringTip(true, nullptr);
}

VersellaFrameCode* EditorTest::StartAnsweringTip(bool keepShowingTips,
                                                 TipDialogSeen* seen)
{
    VersellaApp& app = static_cast<VersellaApp&>(*wxTheApp);
    bool started = false;
    // OnInit runs inside wxTEST_DIALOG with exactly one tip dialog expected. started records
    // OnInit's result.
    wxTEST_DIALOG(started = app.OnInit(),
                  TipDialogAnswer(keepShowingTips, seen));
    EXPECT_TRUE(started);
    return Frame();
}

VersellaFrameCode* EditorTest::StartWithoutTips(const std::string& moreSettings)
{
    // Writing tip=-1 under [Settings] before the start keeps the tip dialog from appearing.
    WriteSettings("[Settings]\ntip=-1\n" + moreSettings);
    return StartExpectingNoDialog();
}

VersellaFrameCode* EditorTest::StartExpectingNoDialog()
{
    VersellaApp& app = static_cast<VersellaApp&>(*wxTheApp);
    // A hook with no expectations: any modal dialog that appears during OnInit is reported at this
    // line and cancelled.
    EditorDialogHook hook(__FILE__, __LINE__);
    EXPECT_TRUE(app.OnInit());
    hook.CheckUnmetExpectations();
    return Frame();
}

void EditorTest::CloseEditor()
{
    wxWindow* frame = Frame();
    ASSERT_NE(frame, nullptr);
    // Close sends the close event, which the frame can veto. A veto fails the EXPECT, and the
    // window then never leaves the list.
    EXPECT_TRUE(frame->Close());
    EXPECT_TRUE(RunUntil([&] { return wxTopLevelWindows.Find(frame) == nullptr; }));
}

void EditorTest::DestroyEditor()
{
    wxWindow* frame = Frame();
    ASSERT_NE(frame, nullptr);
    // Destroy skips the close event, so no handler can veto it.
    frame->Destroy();
    EXPECT_TRUE(RunUntil([&] { return wxTopLevelWindows.Find(frame) == nullptr; }));
}

VersellaFrameCode* EditorTest::Frame() const
{
    for (wxWindow* window : wxTopLevelWindows)
    {
        if (VersellaFrameCode* frame = dynamic_cast<VersellaFrameCode*>(window))
        {
            // A frame already scheduled for deletion is skipped, so a window that is going away is
            // never returned.
            if (!window->IsBeingDeleted())
                return frame;
        }
    }
    return nullptr;
}

bool EditorTest::RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    // The default limit is 20000 ms. Yield(true) handles pending events, and the 2 ms sleep keeps
    // the loop from spinning between them.
    const wxLongLong deadline = wxGetLocalTimeMillis() + timeoutMs;
    while (!done())
    {
        if (wxGetLocalTimeMillis() > deadline)
            return false;
        wxTheApp->Yield(true);
        wxMilliSleep(2);
    }
    return true;
}
