/*
 * test_state.cpp - the main window's state after start-up, its player,
 * timer and icon, and the helpers UpdateTitle, RequireTrack and FormatTime.
 */
#include "EditorFixture.h"

#include <wx/bmpbuttn.h>
#include <wx/grid.h>
#include <wx/icon.h>
#include <wx/mediactrl.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include <climits>

namespace
{

wxWindow* Child(wxWindow* frame, int id)
{
    // FindWindow searches the frame and all of its descendants by id. Callers dereference the
    // result, so each id passed must belong to a child.
    return frame->FindWindow(id);
}

} // namespace

class EditorWindowState : public EditorTest
{
};

TEST_F(EditorWindowState, StartsWithNoTrackAndAWaitingTransportRow)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;

    EXPECT_EQ(frame->GetTitle(), "Versella");
    EXPECT_TRUE(EditorTestAccess::FileName(f).empty());
    EXPECT_TRUE(EditorTestAccess::Directory(f).empty());
    EXPECT_FALSE(EditorTestAccess::Modified(f));
    EXPECT_FALSE(EditorTestAccess::InsertingRow(f));
    EXPECT_EQ(EditorTestAccess::TrackLength(f), 0);  // no length probe pending
    EXPECT_FALSE(EditorTestAccess::SliderMoved(f));
    EXPECT_FALSE(EditorTestAccess::Playing(f));
    // INT_MAX as the next cue time and -1 as its row mean that no cue is pending.
    EXPECT_EQ(EditorTestAccess::NextCueTime(f), INT_MAX);
    EXPECT_EQ(EditorTestAccess::NextCueRow(f), -1);
    EXPECT_EQ(EditorTestAccess::HighlightRow(f), -1);
    EXPECT_EQ(EditorTestAccess::HighlightTicks(f), 0);
    EXPECT_EQ(EditorTestAccess::LyricsPosCount(f), 0u);

    // The transport controls stay disabled until a track is opened.
    EXPECT_FALSE(Child(frame, ID_PLAY)->IsEnabled());
    EXPECT_FALSE(Child(frame, ID_PAUSE)->IsEnabled());
    EXPECT_FALSE(Child(frame, ID_SLIDER)->IsEnabled());
    wxTextCtrl* timeBox = EditorTestAccess::TimeBox(f);
    EXPECT_FALSE(timeBox->IsEnabled());
    EXPECT_TRUE(timeBox->GetValue().empty());
}

TEST_F(EditorWindowState, CheckMarksFollowTheSettings)
{
    struct Case
    {
        const char* settings;
        bool toolbar, stopwatch, lyricsView;
    };
    // Empty settings give the defaults: toolbar on, stopwatch off, lyrics view off. Each case
    // starts its own editor and closes it before the next one.
    const Case cases[] = {
        { "", true, false, false },
        { "toolbar=0\nsynctimer=1\ntextwindow=0\n", false, true, false },
        { "toolbar=1\nsynctimer=0\ntextwindow=1\n", true, false, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.settings);
        VersellaFrameCode* frame = StartWithoutTips(c.settings);
        ASSERT_NE(frame, nullptr);
        wxMenuBar* menus = frame->GetMenuBar();
        EXPECT_EQ(menus->IsChecked(ID_VIEWTOOLBAR), c.toolbar);
        EXPECT_EQ(menus->IsChecked(ID_STOPWATCH), c.stopwatch);
        EXPECT_EQ(menus->IsChecked(ID_LYRICSVIEW), c.lyricsView);
        // The toolbar's visibility must agree with its menu check mark, not only with the stored
        // value.
        EXPECT_EQ(frame->GetToolBar()->IsShown(), c.toolbar);
        CloseEditor();
    }
}

// With the tool bar off the window's body takes its place.
TEST_F(EditorWindowState, HiddenToolBarGivesItsPlaceToTheBody)
{
    // The array is indexed by the toolbar value. The loop runs 1, then 0, at a fixed 800 x 600
    // frame, so only the toolbar differs between the two runs.
    int gridHeight[2] = { 0, 0 };
    for (int toolbar = 1; toolbar >= 0; --toolbar)
    {
        VersellaFrameCode* frame = StartWithoutTips(
            "toolbar=" + std::to_string(toolbar) + "\n[Position]\nframe=800 600\n");
        ASSERT_NE(frame, nullptr);
        wxGrid* grid = EditorTestAccess::Grid(*frame);
        // Layout happens through events, so the test waits until the grid has a height before
        // reading it.
        ASSERT_TRUE(RunUntil([&] { return grid->GetSize().y > 0; }));
        gridHeight[toolbar] = grid->GetSize().y;
        CloseEditor();
    }
    // Hiding the toolbar must give the grid more than 20 extra pixels of height.
    EXPECT_GT(gridHeight[0], gridHeight[1] + 20);
}

TEST_F(EditorWindowState, PlayerTimerAndIcon)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);

    wxMediaCtrl* player = EditorTestAccess::Media(*frame);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(Child(frame, ID_MEDIACTRL), player);
    EXPECT_EQ(player->GetParent(), frame);
    EXPECT_EQ(player->GetName(), "mediaCtrl");
    // With recursive search, a null result means that no sizer holds the player, so it takes no
    // room in the layout.
    EXPECT_EQ(frame->GetSizer()->GetItem(player, true), nullptr);

    wxTimer* timer = EditorTestAccess::Timer(*frame);
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->IsRunning());
    // The timer repeats every 100 ms, owned by the frame under ID_TIMER.
    EXPECT_EQ(timer->GetInterval(), 100);
    EXPECT_FALSE(timer->IsOneShot());
    EXPECT_EQ(timer->GetId(), ID_TIMER);
    EXPECT_EQ(timer->GetOwner(), frame);

    const wxIcon icon = frame->GetIcon();
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetWidth(), 32);
    EXPECT_EQ(icon.GetHeight(), 32);
}

TEST_F(EditorWindowState, TitleNamesTheOpenTrack)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);

    const struct
    {
        const char* fileName;
        const char* title;
    } cases[] = {
        { "/home/user/music/song.mp3", "Versella - song.mp3" },
        { "", "Versella" },
        { "song.mp3", "Versella - song.mp3" },
        // A backslash is part of a file name here, not a separator.
        { "/music/live\\set.mp3", "Versella - live\\set.mp3" },
        { "/music/L\xC3\xA4nder.mp3", "Versella - L\xC3\xA4nder.mp3" },
    };
    // Each case overwrites the file name and then calls UpdateTitle. The title is "Versella - "
    // plus the part after the last '/', or just "Versella" for an empty name; a backslash stays in
    // the name.
    for (const auto& c : cases)
    {
        EditorTestAccess::FileName(*frame) = wxString::FromUTF8(c.fileName);
        EditorTestAccess::UpdateTitle(*frame);
        EXPECT_EQ(frame->GetTitle(), wxString::FromUTF8(c.title)) << c.fileName;
    }
}

TEST_F(EditorWindowState, FormatTimeWritesMinutesSecondsAndHundredths)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);

    const struct
    {
        int cs;
        const char* text;
    } cases[] = {
        { 0, "00:00.00" },      { 1, "00:00.01" },     { 99, "00:00.99" },
        { 100, "00:01.00" },    { 5999, "00:59.99" },  { 6000, "01:00.00" },
        { 12345, "02:03.45" },  { 599999, "99:59.99" }, { 600000, "100:00.00" },
        { INT_MAX, "357913:56.47" },
    };
    // FormatTime returns the hundredths it was given and writes minutes, seconds and hundredths.
    // Example: 12345 cs is 123 s and 45 cs, which gives "02:03.45". Minutes are not capped at two
    // digits: 600000 gives "100:00.00". INT_MAX, 2147483647, is 21474836 s and 47 cs, and the
    // seconds split into 357913 min 56 s.
    for (const auto& c : cases)
    {
        wxString text = "old text";
        EXPECT_EQ(EditorTestAccess::FormatTime(*frame, c.cs, text), c.cs);
        EXPECT_EQ(text, c.text) << c.cs;
    }
}

TEST_F(EditorWindowState, FormatTimeOfTheCurrentPosition)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    wxString text, expected;

    // The player's position; nothing is loaded, so it is 0.
    g_app->m_stopwatch = false;
    // Passing -1 asks for the current position. With the stopwatch off, that position is read from
    // the player.
    const int playerCs = EditorTestAccess::FormatTime(*frame, -1, text);
    EXPECT_EQ(playerCs, 0);
    EXPECT_EQ(text, "00:00.00");

    // Stopwatch mode: the stopwatch stands at 0 until Play starts it, however
    // long the window has been open.
    g_app->m_stopwatch = true;
    wxStopWatch waited;
    ASSERT_TRUE(RunUntil([&] { return waited.Time() >= 30; }));
    EXPECT_EQ(EditorTestAccess::FormatTime(*frame, -1, text), 0);
    EXPECT_EQ(text, "00:00.00");

    // A frozen reading of 12,345 ms is 1234 hundredths.
    wxStopWatch& stopwatch = EditorTestAccess::Stopwatch(*frame);
    // Start(12345) runs the watch as if 12345 ms had already passed, and Pause freezes it so the
    // reading is steady. Dividing by 10 truncates: 12345 ms gives 1234 cs, shown as "00:12.34".
    stopwatch.Start(12345);
    stopwatch.Pause();
    EXPECT_EQ(EditorTestAccess::FormatTime(*frame, -1, text), 1234);
    EXPECT_EQ(text, "00:12.34");
}

TEST_F(EditorWindowState, RequireTrackTellsTheUserWhenNoTrackIsOpen)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);

    MessageBoxSeen seen;
    bool result = true;
    // wxTEST_DIALOG runs the call while the expected message box is answered with OK, and seen
    // records what was shown.
    wxTEST_DIALOG(result = EditorTestAccess::RequireTrack(*frame),
                  MessageBoxAnswer(wxID_OK, &seen));
    EXPECT_FALSE(result);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.message,
              "No track is currently open.\nPlease open an MP3 track first.");
    EXPECT_EQ(seen.caption, "Cannot complete this operation");
    EXPECT_TRUE(seen.style & wxOK);
    EXPECT_TRUE(seen.style & wxICON_INFORMATION);
    EXPECT_FALSE(seen.style & (wxYES_NO | wxCANCEL | wxICON_ERROR));
    EXPECT_EQ(seen.parent, frame);

    // With a track open nothing is shown.
    EditorTestAccess::FileName(*frame) = "/music/song.mp3";
    // The hook expects no dialog, so any message box that RequireTrack shows fails the test.
    EditorDialogHook noDialog(__FILE__, __LINE__);
    EXPECT_TRUE(EditorTestAccess::RequireTrack(*frame));
    noDialog.CheckUnmetExpectations();
}

// The row-marker rule needs no window: it is a pure function of the cell.
TEST(EditorRowText, MarkersJoinRowsIntoLyricLines)
{
    struct Case
    {
        const char* cell;
        bool takesPart;
        bool startsLine;
        const char* text;
    };
    // An empty or blank cell takes no part. A leading '_' continues the previous line and is
    // dropped, but only one: "__x" gives "_x". A leading '#' starts a line and is dropped. Other
    // text starts a line unless it begins with white space or '-'. Trailing white space, including
    // "\r\n", becomes one blank.
    const Case cases[] = {
        { "", false, false, "" },
        { "   \t", false, false, "" },
        { "_", true, false, "" },
        { "#", true, true, "" },
        // White space at the end is one blank, for the next row to join.
        { "   lo  ", true, false, " lo " },
        { "word  ", true, true, "word " },
        { "_lo ", true, false, "lo " },
        { "_world\t", true, false, "world " },
        { "-", true, false, "-" },
        { "Hel", true, true, "Hel" },
        { "_lo", true, false, "lo" },
        { " lo", true, false, " lo" },
        { "-lo", true, false, "-lo" },
        { "#-ing", true, true, "-ing" },
        { "# x", true, true, " x" },
        { "__x", true, false, "_x" },
        { "x\r\n", true, true, "x " },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cell);
        bool startsLine = false;
        wxString text = "unchanged";
        ASSERT_EQ(EditorTestAccess::ParseRowText(c.cell, startsLine, text),
                  c.takesPart);
        // For a cell that takes no part, neither output is checked.
        if (!c.takesPart)
            continue;
        EXPECT_EQ(startsLine, c.startsLine);
        EXPECT_EQ(text, c.text);
    }
}

// A non-breaking space (code 160) is not white space to the rule.
TEST(EditorRowText, CharactersAbove126AreNotWhiteSpace)
{
    bool startsLine = false;
    wxString text;
    // A lone 0xA0 cell takes part, starts a line, and keeps the character as it is.
    ASSERT_TRUE(EditorTestAccess::ParseRowText(wxString(wxUniChar(0xA0)),
                                               startsLine, text));
    EXPECT_TRUE(startsLine);
    EXPECT_EQ(text, wxString(wxUniChar(0xA0)));
}
