/*
 * test_settings.cpp - the editor's settings: defaults, how stored values
 * are read, and what is written back when the main window closes.
 */
#include "EditorFixture.h"

#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/gdicmn.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>

#include <sys/stat.h>
#include <utime.h>

namespace
{

const char* const ALL_KEYS[] = {
    "Settings/tip", "Settings/synctimer", "Settings/toolbar",
    "Settings/textwindow", "Settings/highlight", "Settings/lyricsfont",
    "Position/frame", "Position/preview",
};

wxFont DefaultLyricsFont()
{
    return wxSystemSettings::GetFont(wxSYS_ANSI_VAR_FONT);
}

std::string SizeText(const wxSize& size)
{
    return std::to_string(size.x) + " " + std::to_string(size.y);
}

} // namespace

class EditorSettings : public EditorTest
{
protected:
    // Starts with this size stored and checks the window that opens: of
    // the size `opened`, within the work area, with the table, the
    // transport row and the status bar inside it; and that its close
    // stores that size.
    void ExpectStoredSizeOpens(const std::string& stored, const wxSize& opened)
    {
        SCOPED_TRACE(stored);
        VersellaFrameCode* frame =
            StartWithoutTips("[Position]\nframe=" + stored + "\n");
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(RunUntil([&] { return frame->GetSize() == opened; }))
            << frame->GetSize().x << " x " << frame->GetSize().y;
        const wxRect workArea = wxGetClientDisplayRect();
        EXPECT_TRUE(workArea.Contains(frame->GetScreenRect()))
            << frame->GetScreenRect().x << ", " << frame->GetScreenRect().y;
        // The position box, last of the body, lies inside the window.
        wxTextCtrl* timeBox = EditorTestAccess::TimeBox(*frame);
        EXPECT_TRUE(RunUntil([&] {
            return timeBox->GetRect().GetBottom() < frame->GetClientSize().y &&
                   timeBox->GetRect().GetRight() < frame->GetClientSize().x;
        }));
        EXPECT_GT(EditorTestAccess::Grid(*frame)->GetSize().y, 0);
        const wxRect statusBar = frame->GetStatusBar()->GetScreenRect();
        EXPECT_TRUE(workArea.Contains(statusBar))
            << statusBar.GetBottom() << " below " << workArea.GetBottom();
        CloseEditor();
        EXPECT_EQ(ReadSettings()["Position/frame"], SizeText(opened));
    }
};

TEST_F(EditorSettings, NoSettingsFileGivesDefaultsAndFirstCloseWritesEveryKey)
{
    VersellaFrameCode* frame = Start();
    ASSERT_NE(frame, nullptr);

    EXPECT_FALSE(g_app->m_stopwatch);
    EXPECT_TRUE(g_app->m_showToolbar);
    EXPECT_FALSE(g_app->m_lyricsView);
    EXPECT_EQ(g_app->m_highlight, 8);
    ASSERT_TRUE(g_app->m_lyricsFont.IsOk());
    EXPECT_EQ(g_app->m_lyricsFont, DefaultLyricsFont());
    EXPECT_EQ(g_app->m_previewSize, wxSize(320, 240));
    // Without a stored size the window opens at a size that shows it whole.
    EXPECT_EQ(frame->GetSize(), wxSize(720, 540));

    const wxSize sizeAtClose = frame->GetSize();
    CloseEditor();

    std::map<std::string, std::string> keys = ReadSettings();
    for (const char* key : ALL_KEYS)
        EXPECT_EQ(keys.count(key), 1u) << key;
    EXPECT_EQ(keys["Settings/tip"], "1");  // the first tip was shown
    EXPECT_EQ(keys["Settings/synctimer"], "0");
    EXPECT_EQ(keys["Settings/toolbar"], "1");
    EXPECT_EQ(keys["Settings/textwindow"], "0");
    EXPECT_EQ(keys["Settings/highlight"], "8");
    EXPECT_EQ(keys["Settings/lyricsfont"],
              DefaultLyricsFont().GetNativeFontInfoDesc().utf8_string());
    EXPECT_EQ(keys["Position/frame"], SizeText(sizeAtClose));
    EXPECT_EQ(keys["Position/preview"], "320 240");
}

// Each stored text against what LoadSettings makes of it.
TEST_F(EditorSettings, StoredValuesAreReadByTheirRules)
{
    ASSERT_NE(StartWithoutTips(), nullptr);

    wxFont serif(wxFontInfo(14).Family(wxFONTFAMILY_ROMAN).Bold());
    const std::string serifText = serif.GetNativeFontInfoDesc().utf8_string();

    struct Case
    {
        std::string settings;
        std::function<void(const wxSize& frameSize)> check;
    };
    const Case cases[] = {
        { "[Settings]\ntoolbar=no\n",
          [](const wxSize&) { EXPECT_FALSE(g_app->m_showToolbar); } },
        { "[Settings]\ntoolbar=False\n",
          [](const wxSize&) { EXPECT_FALSE(g_app->m_showToolbar); } },
        { "[Settings]\ntoolbar=maybe\n",
          [](const wxSize&) { EXPECT_TRUE(g_app->m_showToolbar); } },
        { "[Settings]\ntoolbar=\n",
          [](const wxSize&) { EXPECT_TRUE(g_app->m_showToolbar); } },
        { "[Settings]\nsynctimer=yes\ntextwindow=T\n",
          [](const wxSize&) {
              EXPECT_TRUE(g_app->m_stopwatch);
              EXPECT_TRUE(g_app->m_lyricsView);
          } },
        { "[Settings]\nsynctimer=2\ntextwindow=1\n",
          [](const wxSize&) {
              EXPECT_FALSE(g_app->m_stopwatch);
              EXPECT_TRUE(g_app->m_lyricsView);
          } },
        { "[Settings]\nhighlight=abc\n",
          [](const wxSize&) { EXPECT_EQ(g_app->m_highlight, 0); } },
        { "[Settings]\nhighlight=0x10\n",
          [](const wxSize&) { EXPECT_EQ(g_app->m_highlight, 16); } },
        { "[Settings]\nhighlight=-3\ntip=5\n",
          [](const wxSize&) {
              EXPECT_EQ(g_app->m_highlight, -3);
              EXPECT_EQ(g_app->m_tipIndex, 5);
          } },
        { "[Settings]\ntip=-1\n",
          [](const wxSize&) { EXPECT_EQ(g_app->m_tipIndex, -1); } },
        { "[Position]\nframe=1024 768\n",
          [](const wxSize& s) { EXPECT_EQ(s, wxSize(1024, 768)); } },
        { "[Position]\nframe=800\n",
          [](const wxSize& s) { EXPECT_EQ(s, wxSize(800, 0)); } },
        { "[Position]\nframe=abc\n",
          [](const wxSize& s) { EXPECT_EQ(s, wxSize(0, 0)); } },
        { "[Position]\nframe=1024x768 +600px\n",
          [](const wxSize& s) { EXPECT_EQ(s, wxSize(1024, 600)); } },
        { "[Position]\nframe=-1 -1\n",
          [](const wxSize& s) { EXPECT_EQ(s, wxSize(-1, -1)); } },
        { "[Position]\nframe=\n",
          [](const wxSize& s) { EXPECT_EQ(s, wxSize(-1, -1)); } },
        { "[Position]\npreview=640 480\n",
          [](const wxSize&) { EXPECT_EQ(g_app->m_previewSize, wxSize(640, 480)); } },
        { "[Position]\npreview=abc\n",
          [](const wxSize&) { EXPECT_EQ(g_app->m_previewSize, wxSize(0, 0)); } },
        { "[Settings]\nlyricsfont=abc\n",
          [](const wxSize&) { EXPECT_FALSE(g_app->m_lyricsFont.IsOk()); } },
        { "[Settings]\nlyricsfont=" + serifText + "\n",
          [serif](const wxSize&) {
              ASSERT_TRUE(g_app->m_lyricsFont.IsOk());
              EXPECT_EQ(g_app->m_lyricsFont.GetPointSize(), 14);
              EXPECT_EQ(g_app->m_lyricsFont.GetWeight(), wxFONTWEIGHT_BOLD);
              EXPECT_EQ(g_app->m_lyricsFont.GetNativeFontInfoDesc(),
                        serif.GetNativeFontInfoDesc());
          } },
        // Other sections and keys change nothing.
        { "[Other]\ntoolbar=0\nhighlight=3\n[Settings]\nunknown=1\n",
          [](const wxSize& s) {
              EXPECT_TRUE(g_app->m_showToolbar);
              EXPECT_EQ(g_app->m_highlight, 8);
              EXPECT_EQ(g_app->m_tipIndex, 0);
              EXPECT_EQ(g_app->m_lyricsFont, DefaultLyricsFont());
              EXPECT_EQ(g_app->m_previewSize, wxSize(320, 240));
              EXPECT_EQ(s, wxSize(-1, -1));
          } },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.settings);
        WriteSettings(c.settings);
        wxSize frameSize(12345, 12345);
        g_app->LoadSettings(frameSize);
        c.check(frameSize);
    }
}

// A whole start with odd values, and what the first close makes of them.
TEST_F(EditorSettings, StartUpWithOddValues)
{
    VersellaFrameCode* frame = StartWithoutTips(
        "toolbar=no\nhighlight=0x10\nlyricsfont=abc\nsynctimer=maybe\n"
        "[Position]\nframe=800\npreview=abc\n");
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->GetToolBar()->IsShown());
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_VIEWTOOLBAR));
    EXPECT_EQ(g_app->m_highlight, 16);
    EXPECT_FALSE(g_app->m_lyricsFont.IsOk());
    EXPECT_FALSE(g_app->m_stopwatch);
    EXPECT_EQ(g_app->m_previewSize, wxSize(0, 0));
    // 800 alone reads as 800 x 0, which counts as no size.
    EXPECT_EQ(frame->GetSize(), wxSize(720, 540));
    const wxSize sizeAtClose = frame->GetSize();
    CloseEditor();

    std::map<std::string, std::string> keys = ReadSettings();
    EXPECT_EQ(keys["Settings/tip"], "-1");
    EXPECT_EQ(keys["Settings/toolbar"], "0");
    EXPECT_EQ(keys["Settings/synctimer"], "0");
    EXPECT_EQ(keys["Settings/highlight"], "16");
    EXPECT_EQ(keys["Settings/lyricsfont"], "");
    EXPECT_EQ(keys["Position/frame"], SizeText(sizeAtClose));
    EXPECT_EQ(keys["Position/preview"], "0 0");
}

TEST_F(EditorSettings, MainWindowTakesTheStoredSize)
{
    VersellaFrameCode* frame = StartWithoutTips("[Position]\nframe=1024 768\n");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetSize(), wxSize(1024, 768));
    CloseEditor();
    EXPECT_EQ(ReadSettings()["Position/frame"], "1024 768");
}

// A stored size in which the layout does not fit opens the window at the
// size it has without one, where the table and the transport row show, and
// that size is stored back at the close.
TEST_F(EditorSettings, StoredSizesTooSmallForTheLayoutOpenAUsableWindow)
{
    const struct
    {
        const char* stored;
        wxSize opened;
    } cases[] = {
        { "abc", wxSize(720, 540) },
        { "800", wxSize(720, 540) },
        { "0 0", wxSize(720, 540) },
        { "-5 -7", wxSize(720, 540) },
        { "200 100", wxSize(720, 540) },
        { "1024 200", wxSize(720, 540) },
        { "320 240", wxSize(320, 240) },
    };
    for (const auto& c : cases)
        ExpectStoredSizeOpens(c.stored, c.opened);
    // Far too large a size still opens a window.
    VersellaFrameCode* frame =
        StartWithoutTips("[Position]\nframe=99999 99999\n");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsShown());
    CloseEditor();
}

// A size stored on a larger screen (or beside a monitor that is gone)
// opens a window cut to the work area and lying within it, with the status
// bar and the transport row in reach; the close stores the size shown.
TEST_F(EditorSettings, StoredSizesAboveTheWorkAreaAreCutToIt)
{
    const wxRect workArea = wxGetClientDisplayRect();
    ASSERT_GT(workArea.width, 320);
    ASSERT_GT(workArea.height, 240);
    const struct
    {
        const char* stored;
        wxSize opened;
    } cases[] = {
        { "5000 4000", workArea.GetSize() },
        { "99999 99999", workArea.GetSize() },
        { "5000 600", wxSize(workArea.width, 600) },
        { "800 4000", wxSize(800, workArea.height) },
    };
    for (const auto& c : cases)
        ExpectStoredSizeOpens(c.stored, c.opened);
}

TEST_F(EditorSettings, StoredSizeIsTheWindowsOuterSize)
{
    VersellaFrameCode* frame = StartWithoutTips("[Position]\nframe=700 500\n");
    ASSERT_NE(frame, nullptr);
    frame->SetSize(wxSize(760, 540));
    ASSERT_TRUE(RunUntil([&] { return frame->GetSize() == wxSize(760, 540); }));
    EXPECT_LT(frame->GetClientSize().y, 540);
    CloseEditor();
    EXPECT_EQ(ReadSettings()["Position/frame"], "760 540");
}

TEST_F(EditorSettings, FontTextTheToolkitCannotTakeIsStoredBackEmpty)
{
    ASSERT_NE(StartWithoutTips("lyricsfont=abc\n"), nullptr);
    EXPECT_FALSE(g_app->m_lyricsFont.IsOk());
    CloseEditor();
    EXPECT_EQ(ReadSettings()["Settings/lyricsfont"], "");

    // The empty text brings the default font back.
    ASSERT_NE(StartExpectingNoDialog(), nullptr);
    EXPECT_EQ(g_app->m_lyricsFont, DefaultLyricsFont());
}

TEST_F(EditorSettings, UnchangedSettingsLeaveTheFileUntouched)
{
    // First run: no file; clearing the tip box switches the tips off, so
    // that the second run has nothing to change.
    ASSERT_NE(StartAnsweringTip(false, nullptr), nullptr);
    CloseEditor();
    const std::string written = ReadSettingsText();
    ASSERT_FALSE(written.empty());

    const std::string path = SettingsPath().utf8_string();
    struct utimbuf old = { 946684800, 946684800 };  // 2000-01-01
    ASSERT_EQ(utime(path.c_str(), &old), 0);
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    ASSERT_NE(StartExpectingNoDialog(), nullptr);
    CloseEditor();

    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(ReadSettingsText(), written);
    EXPECT_EQ(after.st_mtime, before.st_mtime);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // no temporary file ("versella.in~" and a suffix) is made or left
    wxArrayString leftOver;
    wxDir::GetAllFiles(wxPathOnly(SettingsPath()), &leftOver, "versella.in~*",
                       wxDIR_FILES);
    EXPECT_TRUE(leftOver.empty());
}

TEST_F(EditorSettings, ChangesAreNotStoredWhenTheWindowDoesNotClose)
{
    ASSERT_NE(StartWithoutTips("highlight=8\n"), nullptr);
    const std::string before = ReadSettingsText();

    g_app->m_highlight = 25;
    g_app->m_stopwatch = true;
    g_app->m_tipIndex = 3;
    DestroyEditor();

    EXPECT_EQ(ReadSettingsText(), before);
}

// A data folder that cannot be made: the defaults hold, nothing is kept and
// nothing is reported.
TEST_F(EditorSettings, UnusableDataFolderGivesDefaultsSilently)
{
    const wxString blocker = Home() + "/not-a-folder";
    {
        wxFile file;
        ASSERT_TRUE(file.Create(blocker));
    }
    ASSERT_EQ(setenv("HOME", blocker.utf8_str(), 1), 0);

    VersellaFrameCode* frame = Start();
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(wxDirExists(g_app->m_dataDir));
    EXPECT_TRUE(g_app->m_showToolbar);
    EXPECT_EQ(g_app->m_highlight, 8);
    CloseEditor();
    EXPECT_FALSE(wxFileExists(g_app->m_dataDir + "/versella.ini"));
}
