/*
 * test_cues.cpp - stamping rows with Space (real key presses on the test's
 * own X server) and the cue tracker's highlighting and fading, in the
 * table and in the lyrics view.
 */
#include "PlaybackFixture.h"
#include "TableTestSupport.h"

#include <wx/uiaction.h>

#include <climits>
#include <functional>

namespace
{

const wxColour HIGHLIGHT(192, 192, 255);
const wxColour FADE3(208, 208, 255);
const wxColour FADE2(224, 224, 255);
const wxColour FADE1(240, 240, 255);
const wxColour WHITE(255, 255, 255);

} // namespace

class EditorStamping : public PlaybackTest
{
protected:
    // Starts playing the test track from the beginning.
    void Play(VersellaFrameCode& f)
    {
        Click(EditorTestAccess::PlayButton(f));
        wxMediaCtrl* player = EditorTestAccess::Media(f);
        ASSERT_TRUE(RunUntil([&] {
            return player->GetState() == wxMEDIASTATE_PLAYING;
        }));
    }

    // Puts the pointer over window. There is no window manager: the
    // window under the pointer has the keyboard.
    void PointAt(wxWindow* window)
    {
        wxUIActionSimulator().MouseMove(window->GetScreenPosition() +
                                        wxPoint(10, 10));
        LetRun(50);
    }

    // Gives window the keyboard focus, as a click or Tab would.
    void Focus(wxWindow* window)
    {
        PointAt(window);
        window->SetFocus();
        ASSERT_TRUE(RunUntil([&] { return wxWindow::FindFocus() == window; }));
    }

    // A real Space key press, with the pointer over window.
    void PressSpace(wxWindow* window)
    {
        PointAt(window);
        wxUIActionSimulator().Char(WXK_SPACE);
    }

    // A Space key-down on the main window with the table's cursor on row
    // and the stopwatch (stopwatch mode) reading ms; true when the window
    // took the key.
    static bool SpaceAt(VersellaFrameCode& f, int row, long ms)
    {
        wxStopWatch& stopwatch = EditorTestAccess::Stopwatch(f);
        stopwatch.Start(ms);
        stopwatch.Pause();
        EditorTestAccess::Grid(f)->SetGridCursor(row, 0);
        wxKeyEvent space(wxEVT_KEY_DOWN);
        space.m_keyCode = WXK_SPACE;
        space.SetEventObject(&f);
        return f.ProcessWindowEvent(space);
    }

    void FocusTable(VersellaFrameCode& f, int row)
    {
        wxGrid* grid = EditorTestAccess::Grid(f);
        grid->SetGridCursor(row, 0);
        // (the table's inner window takes it, reported as the table's)
        Focus(grid);
    }
};

TEST_F(EditorStamping, SpaceWhilePlayingStampsTheCursorRow)
{
    VersellaFrameCode* frame = StartWithKnownLength();
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    wxGrid* grid = EditorTestAccess::Grid(f);
    wxMediaCtrl* player = EditorTestAccess::Media(f);
    FillTable(f, { { "", "One" }, { "", "Two" } });
    ASSERT_EQ(grid->GetNumberRows(), 3);

    Play(f);
    FocusTable(f, 0);
    const wxLongLong before = player->Tell();
    PressSpace(grid);
    ASSERT_TRUE(RunUntil([&] { return !grid->GetCellValue(0, 0).empty(); }));
    const wxLongLong after = player->Tell();

    // The playing position, in hundredths, truncated.
    const wxString stamp = grid->GetCellValue(0, 0);
    const int cs = Centiseconds(stamp);
    EXPECT_EQ(stamp.length(), 8u);
    EXPECT_GE(cs, before.GetValue() / 10) << stamp;
    EXPECT_LE(cs, after.GetValue() / 10) << stamp;

    EXPECT_TRUE(EditorTestAccess::Modified(f));
    EXPECT_EQ(grid->GetGridCursorRow(), 1);
    EXPECT_EQ(grid->GetGridCursorCol(), 0);
    EXPECT_EQ(EditorTestAccess::HighlightRow(f), 0);
    EXPECT_EQ(CellColour(f, 0), HIGHLIGHT);
    // The table did not take the key: no cell editor opened.
    EXPECT_FALSE(grid->IsCellEditControlShown());
    EXPECT_EQ(grid->GetNumberRows(), 3);

    // On the last row a Space appends a row and moves onto it; the row
    // highlighted before goes white.
    FocusTable(f, 2);
    PressSpace(grid);
    ASSERT_TRUE(RunUntil([&] { return !grid->GetCellValue(2, 0).empty(); }));
    EXPECT_EQ(grid->GetNumberRows(), 4);
    EXPECT_TRUE(grid->GetCellValue(3, 0).empty());
    EXPECT_TRUE(grid->GetCellValue(3, 1).empty());
    EXPECT_EQ(grid->GetGridCursorRow(), 3);
    EXPECT_EQ(CellColour(f, 0), WHITE);
    EXPECT_EQ(CellColour(f, 2), HIGHLIGHT);
    EXPECT_FALSE(EditorTestAccess::InsertingRow(f));
    EXPECT_EQ(player->GetState(), wxMEDIASTATE_PLAYING);
}

// Space stamps wherever the keyboard is in the main window: right after a
// click on Play (the button, now disabled, gives the keyboard to the
// table), on the Pause button (which it does not press), and in the lyrics
// view (it stamps the table behind it).
TEST_F(EditorStamping, SpaceStampsWhereverTheFocusIs)
{
    VersellaFrameCode* frame = StartWithKnownLength();
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    wxGrid* grid = EditorTestAccess::Grid(f);
    FillTable(f, { { "", "One" }, { "", "Two" }, { "", "Three" } });
    grid->SetGridCursor(0, 0);

    wxUIActionSimulator sim;
    wxButton* play = EditorTestAccess::PlayButton(f);
    sim.MouseMove(play->GetScreenPosition() + play->GetSize() / 2);
    LetRun(50);
    sim.MouseClick();
    ASSERT_TRUE(RunUntil([&] {
        return EditorTestAccess::Media(f)->GetState() == wxMEDIASTATE_PLAYING;
    }));
    EXPECT_EQ(wxWindow::FindFocus(), grid);
    sim.Char(WXK_SPACE);
    ASSERT_TRUE(RunUntil([&] { return !grid->GetCellValue(0, 0).empty(); }));

    wxButton* pause = EditorTestAccess::PauseButton(f);
    Focus(pause);
    PressSpace(pause);
    ASSERT_TRUE(RunUntil([&] { return !grid->GetCellValue(1, 0).empty(); }));
    LetRun(200);
    EXPECT_TRUE(EditorTestAccess::Playing(f));
    EXPECT_TRUE(pause->IsEnabled());

    // The lyrics view, shown in the table's place.
    g_app->m_lyricsView = true;
    EditorTestAccess::FillLyricsView(f);
    wxTextCtrl* view = EditorTestAccess::LyricsView(f);
    ASSERT_TRUE(RunUntil([&] { return view->GetSize().y > 50; }));
    Focus(view);
    PressSpace(view);
    ASSERT_TRUE(RunUntil([&] { return !grid->GetCellValue(2, 0).empty(); }));
    EXPECT_EQ(grid->GetGridCursorRow(), 3);
    EXPECT_EQ(CellColour(f, 2), HIGHLIGHT);
    EXPECT_EQ(view->GetValue(), "One\nTwo\nThree");

    // Pause whitens the table's highlight, also behind the view.
    Click(pause);
    EXPECT_EQ(CellColour(f, 2), WHITE);
}

TEST_F(EditorStamping, SpaceWhilePausedIsPassedOnToTheTable)
{
    VersellaFrameCode* frame = StartWithKnownLength();
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    wxGrid* grid = EditorTestAccess::Grid(f);
    FillTable(f, { { "", "One" } });

    Play(f);
    Click(EditorTestAccess::PauseButton(f));
    ASSERT_TRUE(RunUntil([&] {
        return EditorTestAccess::Media(f)->GetState() == wxMEDIASTATE_PAUSED;
    }));
    FocusTable(f, 0);
    PressSpace(grid);
    // The table handles it as any key: it opens the cell's editor.
    ASSERT_TRUE(RunUntil([&] { return grid->IsCellEditControlShown(); }));
    grid->HideCellEditControl();
    EXPECT_FALSE(EditorTestAccess::Modified(f));
    EXPECT_EQ(EditorTestAccess::HighlightRow(f), -1);
}

TEST_F(EditorStamping, KeysTypedIntoAnOpenCellEditorStayThere)
{
    VersellaFrameCode* frame = StartWithKnownLength();
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    wxGrid* grid = EditorTestAccess::Grid(f);
    FillTable(f, { { "", "One" }, { "", "Two" } });

    Play(f);
    grid->SetGridCursor(0, 1);
    grid->EnableCellEditControl();
    ASSERT_TRUE(grid->IsCellEditControlShown());
    wxGridCellEditor* editor = grid->GetCellEditor(0, 1);
    wxTextCtrl* editorText = dynamic_cast<wxTextCtrl*>(editor->GetControl());
    editor->DecRef();
    ASSERT_NE(editorText, nullptr);
    Focus(editorText);
    editorText->SetValue("One");
    editorText->SetInsertionPointEnd();

    PressSpace(editorText);
    wxUIActionSimulator().Char('x');
    ASSERT_TRUE(RunUntil([&] { return editorText->GetValue() == "One x"; }))
        << editorText->GetValue();
    EXPECT_EQ(EditorTestAccess::Media(f)->GetState(), wxMEDIASTATE_PLAYING);
    EXPECT_TRUE(grid->GetCellValue(0, 0).empty());
    EXPECT_FALSE(EditorTestAccess::Modified(f));
    EXPECT_EQ(grid->GetGridCursorRow(), 0);
    EXPECT_TRUE(grid->IsCellEditControlShown());
    EditorTestAccess::CommitCellEdit(f);
    EXPECT_EQ(grid->GetCellValue(0, 1), "One x");
}

// A user corrects a text while the track plays, typing at a normal pace
// into a cell opened with a double click. Meanwhile lit rows fade out
// (which moves the cursor below them when no cell is being edited) and the
// next rows light up: the cell stays open, every key, blanks among them,
// goes into it, and no row is stamped.
TEST_F(EditorStamping, TypingIntoACellWhileRowsFadeAndLightUp)
{
    VersellaFrameCode* frame = StartWithKnownLength("[Position]\nframe=800 600\n");
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    wxGrid* grid = EditorTestAccess::Grid(f);
    // Rows cued a second apart, each fading out 0.8 s after its cue.
    FillTable(f, { { "00:00.30", "One" },
                   { "00:01.30", "Two" },
                   { "00:02.30", "Three" },
                   { "00:03.30", "Four" },
                   { "00:04.30", "Lyric text to correct" } });
    const TableRows before = TableOf(grid);
    const int edited = 4;

    Play(f);
    wxUIActionSimulator sim;
    const wxRect cell = grid->CellToRect(edited, 1);
    sim.MouseMove(grid->GetGridWindow()->ClientToScreen(cell.GetPosition()) +
                  wxPoint(10, cell.height / 2));
    LetRun(50);
    sim.MouseDblClick();
    ASSERT_TRUE(RunUntil([&] { return grid->IsCellEditControlShown(); }));
    ASSERT_EQ(grid->GetGridCursorRow(), edited);
    wxGridCellEditor* editor = grid->GetCellEditor(edited, 1);
    wxTextCtrl* editorText = dynamic_cast<wxTextCtrl*>(editor->GetControl());
    editor->DecRef();
    ASSERT_NE(editorText, nullptr);
    PointAt(editorText);
    editorText->SelectAll();

    // About a tenth of a second a key: the typing outlasts the end of a
    // fade and the cue that follows it.
    const int cueRowBefore = EditorTestAccess::NextCueRow(f);
    const std::string typed = "corrected lyric text";
    for (const char key : typed)
    {
        sim.Text(std::string(1, key).c_str());
        LetRun(100);
    }
    ASSERT_TRUE(RunUntil([&] {
        return editorText->GetValue() == wxString(typed);
    })) << editorText->GetValue();
    EXPECT_GE(EditorTestAccess::NextCueRow(f), cueRowBefore + 2)
        << "the cues went on while the user typed";
    EXPECT_EQ(EditorTestAccess::Media(f)->GetState(), wxMEDIASTATE_PLAYING);
    EXPECT_TRUE(grid->IsCellEditControlShown());
    EXPECT_EQ(grid->GetGridCursorRow(), edited);
    EXPECT_EQ(grid->GetGridCursorCol(), 1);

    // Only the edited cell changed; every time is as it was.
    EditorTestAccess::CommitCellEdit(f);
    TableRows expected = before;
    expected[edited].second = typed;
    EXPECT_EQ(TableOf(grid), expected);
}

// The stamp is the position truncated to hundredths, and the search for
// the next cue runs from the row after the current cue row with that time.
TEST_F(EditorStamping, SpaceStampTruncatesAndReAimsTheCues)
{
    VersellaFrameCode* frame = StartWithKnownLength("synctimer=1\n");
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    wxGrid* grid = EditorTestAccess::Grid(f);
    FillTable(f, { { "02:00.00", "late" },
                   { "01:02.33", "early" },
                   { "01:02.34", "due" },
                   { "", "stamp me" } });

    Play(f);
    EditorTestAccess::Timer(f)->Stop();
    // No stamp at or after 130 s: the tracker waits at row 0.
    EditorTestAccess::StartCues(f, 130000);
    EXPECT_EQ(EditorTestAccess::NextCueRow(f), 0);
    EXPECT_EQ(EditorTestAccess::NextCueTime(f), INT_MAX);
    EditorTestAccess::HighlightTick(f, 131000);
    EXPECT_EQ(EditorTestAccess::HighlightRow(f), -1);

    // The stopwatch reads 1:02.345.
    EXPECT_TRUE(SpaceAt(f, 3, 62345));  // taken, not passed on

    EXPECT_EQ(grid->GetCellValue(3, 0), "01:02.34");
    // From row 1 on: 1:02.33 lies before 62,340 ms, 1:02.34 does not.
    EXPECT_EQ(EditorTestAccess::NextCueRow(f), 2);
    EXPECT_EQ(EditorTestAccess::NextCueTime(f), 62340);

    // Other keys, and Space with the player not playing, are passed on.
    wxKeyEvent letter(wxEVT_KEY_DOWN);
    letter.m_keyCode = 'A';
    EXPECT_FALSE(frame->ProcessWindowEvent(letter));
    EditorTestAccess::Media(f)->Pause();
    ASSERT_TRUE(RunUntil([&] {
        return EditorTestAccess::Media(f)->GetState() != wxMEDIASTATE_PLAYING;
    }));
    EXPECT_FALSE(SpaceAt(f, 1, 62345));
    EXPECT_EQ(grid->GetCellValue(1, 0), "01:02.33");
}

// The cue search passes over the rows it knows to hold no stamp ahead; a
// change to those rows after such a search reaches the next search all the
// same. The search has passed the rows below the cue at 1 s (an early
// stamp among them) when the table changes.
TEST_F(EditorStamping, TheCueSearchSeesChangesToRowsItPassed)
{
    VersellaFrameCode* frame = StartWithKnownLength("synctimer=1\n");
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    wxGrid* grid = EditorTestAccess::Grid(f);
    wxMediaCtrl* player = EditorTestAccess::Media(f);
    Play(f);
    EditorTestAccess::Timer(f)->Stop();

    struct Case
    {
        const char* what;
        std::function<void()> change;
        int searchMs;  // a search after the change; 0: the change searched
        int cueRow;
        int cueMs;
    };
    const Case cases[] = {
        { "a stamp typed by hand into a row below",
          [&] { TypeIntoCell(grid, 3, 0, "00:04.00"); }, 1500, 3, 4000 },
        { "an offset that puts a passed stamp ahead",
          [&] {
              wxTEST_DIALOG(RightClickAndChoose(&f, grid, 2, ID_ADDOFFSET),
                            TextEntryAnswer("3"));
          },
          1500, 2, 3500 },
        { "a row inserted above the cue's row, which moves down",
          [&] { RightClickAndChoose(&f, grid, 0, ID_INSERTROW); }, 1000, 1,
          1000 },
        { "a Space stamp on a row below",
          [&] {
              if (player->GetState() != wxMEDIASTATE_PLAYING)
              {
                  player->Play();
                  ASSERT_TRUE(RunUntil([&] {
                      return player->GetState() == wxMEDIASTATE_PLAYING;
                  }));
              }
              ASSERT_TRUE(SpaceAt(f, 3, 1500));
              ASSERT_EQ(grid->GetCellValue(3, 0), "00:01.50");
          },
          0, 3, 1500 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FillTable(f, { { "00:01.00", "One" },
                       { "", "Two" },
                       { "00:00.50", "early" },
                       { "", "Four" } });
        EditorTestAccess::StartCues(f, 0);
        EditorTestAccess::HighlightTick(f, 1000);
        ASSERT_EQ(EditorTestAccess::HighlightRow(f), 0);
        ASSERT_EQ(EditorTestAccess::NextCueTime(f), INT_MAX);

        c.change();
        if (c.searchMs > 0)
            EditorTestAccess::FindNextCue(f, c.searchMs);
        EXPECT_EQ(EditorTestAccess::NextCueRow(f), c.cueRow);
        EXPECT_EQ(EditorTestAccess::NextCueTime(f), c.cueMs);
    }
}

// ------------------------------------------------------------------ cues

class EditorCues : public PlaybackTest
{
protected:
    // The editor with the table filled and the timer stopped, so that the
    // test alone makes the ticks.
    VersellaFrameCode* StartWithRows(const std::vector<Row>& rows,
                                     const std::string& settings = "")
    {
        VersellaFrameCode* frame =
            StartWithoutTips(settings + "[Position]\nframe=800 600\n");
        if (!frame)
            return nullptr;
        EditorTestAccess::Timer(*frame)->Stop();
        FillTable(*frame, rows);
        return frame;
    }
};

TEST_F(EditorCues, CuesFireInOrderAndFadeWithTheDefaultDuration)
{
    VersellaFrameCode* frame = StartWithRows({ { "00:01.00", "One" },
                                               { "00:02.00", "Two" },
                                               { "00:02.60", "Three" } });
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    wxGrid* grid = EditorTestAccess::Grid(f);
    ASSERT_EQ(g_app->m_highlight, 8);

    EditorTestAccess::StartCues(f, 0);
    EXPECT_EQ(EditorTestAccess::NextCueRow(f), 0);
    EXPECT_EQ(EditorTestAccess::NextCueTime(f), 1000);
    EditorTestAccess::HighlightTick(f, 900);
    EXPECT_EQ(EditorTestAccess::HighlightRow(f), -1);

    // Full colour for five ticks, three lighter steps, then white, and the
    // cursor moves below the faded row.
    const wxColour expected[] = { HIGHLIGHT, HIGHLIGHT, HIGHLIGHT, HIGHLIGHT,
                                  HIGHLIGHT, FADE3,     FADE2,     FADE1,
                                  WHITE };
    for (int tick = 0; tick < 9; ++tick)
    {
        SCOPED_TRACE(tick);
        EditorTestAccess::HighlightTick(f, 1000 + tick * 100);
        EXPECT_EQ(CellColour(f, 0), expected[tick]);
        EXPECT_EQ(EditorTestAccess::HighlightRow(f), tick < 8 ? 0 : -1);
    }
    EXPECT_EQ(grid->GetGridCursorRow(), 1);
    EXPECT_EQ(EditorTestAccess::NextCueRow(f), 1);
    EXPECT_EQ(EditorTestAccess::NextCueTime(f), 2000);

    // A cue while a fade runs whitens the old row at once.
    for (int ms = 1900; ms <= 2500; ms += 100)
        EditorTestAccess::HighlightTick(f, ms);
    EXPECT_EQ(CellColour(f, 1), FADE3);
    EditorTestAccess::HighlightTick(f, 2600);
    EXPECT_EQ(CellColour(f, 1), WHITE);
    EXPECT_EQ(CellColour(f, 2), HIGHLIGHT);
    EXPECT_EQ(EditorTestAccess::HighlightRow(f), 2);
    // After the last cue nothing is due.
    EXPECT_EQ(EditorTestAccess::NextCueTime(f), INT_MAX);
    EXPECT_EQ(EditorTestAccess::NextCueRow(f), 2);
}

TEST_F(EditorCues, HighlightDurationsShortAndNone)
{
    struct Case
    {
        int duration;
        std::vector<wxColour> afterCue;  // at the cue, then each tick
    };
    const Case cases[] = {
        { 3, { HIGHLIGHT, FADE2, FADE1, WHITE } },
        { 2, { HIGHLIGHT, FADE1, WHITE } },
        { 1, { HIGHLIGHT, WHITE } },
        { 0, { HIGHLIGHT, HIGHLIGHT, HIGHLIGHT, HIGHLIGHT, HIGHLIGHT } },
        { -5, { HIGHLIGHT, HIGHLIGHT, HIGHLIGHT, HIGHLIGHT, HIGHLIGHT } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.duration);
        VersellaFrameCode* frame = StartWithRows(
            { { "00:01.00", "One" }, { "00:05.00", "Two" } },
            "highlight=" + std::to_string(c.duration) + "\n");
        ASSERT_NE(frame, nullptr);
        VersellaFrameCode& f = *frame;
        EditorTestAccess::StartCues(f, 0);
        for (size_t tick = 0; tick < c.afterCue.size(); ++tick)
        {
            SCOPED_TRACE(tick);
            EditorTestAccess::HighlightTick(f, 1000 + int(tick) * 100);
            EXPECT_EQ(CellColour(f, 0), c.afterCue[tick]);
        }
        if (c.duration <= 0)
        {
            // Only the next cue whitens it.
            EditorTestAccess::HighlightTick(f, 5000);
            EXPECT_EQ(CellColour(f, 0), WHITE);
            EXPECT_EQ(CellColour(f, 1), HIGHLIGHT);
        }
        CloseEditor();
    }
}

TEST_F(EditorCues, StampsOutOfOrderEmptyOrInvalidAreNeverCues)
{
    VersellaFrameCode* frame = StartWithRows({ { "00:01.00", "One" },
                                               { "", "no stamp" },
                                               { "1:xx", "bad stamp" },
                                               { "00:03.00", "Three" },
                                               { "00:02.00", "out of order" },
                                               { " 00:04.00 ", "Four" } });
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;

    std::vector<int> cued;
    EditorTestAccess::StartCues(f, 0);
    for (int ms = 0; ms <= 6000; ms += 100)
    {
        const int before = EditorTestAccess::HighlightRow(f);
        EditorTestAccess::HighlightTick(f, ms);
        const int now = EditorTestAccess::HighlightRow(f);
        if (now >= 0 && now != before)
            cued.push_back(now);
    }
    EXPECT_EQ(cued, (std::vector<int>{ 0, 3, 5 }));
}

TEST_F(EditorCues, PlayFromTheMiddleSkipsEarlierRows)
{
    VersellaFrameCode* frame = StartWithRows({ { "00:01.00", "One" },
                                               { "00:02.00", "Two" },
                                               { "00:03.00", "Three" } });
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    // A stamp equal to the start is a cue.
    EditorTestAccess::StartCues(f, 2000);
    EXPECT_EQ(EditorTestAccess::NextCueRow(f), 1);
    EXPECT_EQ(EditorTestAccess::NextCueTime(f), 2000);
    EditorTestAccess::StartCues(f, 2010);
    EXPECT_EQ(EditorTestAccess::NextCueRow(f), 2);
    // A restart drops the old highlight without painting it.
    EditorTestAccess::HighlightTick(f, 3000);
    EXPECT_EQ(EditorTestAccess::HighlightRow(f), 2);
    EditorTestAccess::StartCues(f, 0);
    EXPECT_EQ(EditorTestAccess::HighlightRow(f), -1);
    EXPECT_EQ(EditorTestAccess::HighlightTicks(f), 0);
    EXPECT_EQ(CellColour(f, 2), HIGHLIGHT);
}

TEST_F(EditorCues, CuesInTheLyricsViewPaintFadeAndScroll)
{
    // Sixty lines, one a second, each "Line n" with a continuing row.
    std::vector<std::string> stamps, texts;
    for (int i = 0; i < 60; ++i)
    {
        char stamp[16];
        snprintf(stamp, sizeof stamp, "00:%02d.00", i);
        stamps.push_back(stamp);
        texts.push_back("Line " + std::to_string(i));
    }
    std::vector<Row> rows;
    for (int i = 0; i < 60; ++i)
    {
        rows.push_back({ stamps[i].c_str(), texts[i].c_str() });
        rows.push_back({ "", " goes on" });
    }
    VersellaFrameCode* frame = StartWithRows(rows, "textwindow=1\n");
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    EditorTestAccess::FillLyricsView(f);
    wxTextCtrl* view = EditorTestAccess::LyricsView(f);
    ASSERT_TRUE(RunUntil([&] { return view->GetSize().y > 100; }));

    // Play from 30 s: the view scrolls at once so that line 30 is the
    // third visible line.
    EditorTestAccess::StartCues(f, 30000);
    EXPECT_EQ(EditorTestAccess::NextCueRow(f), 60);
    EXPECT_TRUE(RunUntil([&] { return FirstVisibleLine(f) == 28; }))
        << FirstVisibleLine(f);

    const long start = EditorTestAccess::LyricsStart(f, 60);
    const long end = EditorTestAccess::LyricsEnd(f, 60);
    EXPECT_EQ(view->GetRange(start, end), "Line 30");
    const wxColour expected[] = { HIGHLIGHT, HIGHLIGHT, HIGHLIGHT, HIGHLIGHT,
                                  HIGHLIGHT, FADE3,     FADE2,     FADE1,
                                  WHITE };
    for (int tick = 0; tick < 9; ++tick)
    {
        SCOPED_TRACE(tick);
        EditorTestAccess::HighlightTick(f, 30000 + tick * 100);
        EXPECT_EQ(ViewColour(f, start), expected[tick]);
        EXPECT_EQ(ViewColour(f, end - 1), expected[tick]);
    }
    // The continuing row on the same line is not painted, nor the table.
    EXPECT_NE(ViewColour(f, end + 2), HIGHLIGHT);
    EXPECT_EQ(CellColour(f, 60), EditorTestAccess::Grid(f)->GetDefaultCellBackgroundColour());

    // The next cue scrolls one line further.
    EditorTestAccess::HighlightTick(f, 31000);
    EXPECT_EQ(EditorTestAccess::HighlightRow(f), 62);
    EXPECT_TRUE(RunUntil([&] { return FirstVisibleLine(f) == 29; }))
        << FirstVisibleLine(f);

    // A cue on the row whose text begins the view does not scroll it.
    EditorTestAccess::StartCues(f, 0);
    ASSERT_TRUE(RunUntil([&] { return FirstVisibleLine(f) == 0; }));
    view->ShowPosition(view->GetLastPosition());
    // (the view glides there)
    long bottom = -1;
    ASSERT_TRUE(RunUntil([&] {
        const long line = FirstVisibleLine(f);
        if (line <= 30 || line != bottom)
        {
            bottom = line;
            LetRun(100);
            return false;
        }
        return true;
    }));
    EditorTestAccess::HighlightTick(f, 0);
    EXPECT_EQ(EditorTestAccess::HighlightRow(f), 0);
    EXPECT_EQ(ViewColour(f, 0), HIGHLIGHT);
    LetRun(300);
    EXPECT_EQ(FirstVisibleLine(f), bottom);
}

TEST_F(EditorCues, RowsAddedAfterTheViewWasFilledAreLeftOutOfIt)
{
    VersellaFrameCode* frame = StartWithRows(
        { { "00:01.00", "One" }, { "00:02.00", "Two" } }, "textwindow=1\n");
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    EditorTestAccess::FillLyricsView(f);
    wxGrid* grid = EditorTestAccess::Grid(f);
    grid->AppendRows(2);
    grid->SetCellValue(3, 0, "00:03.00");
    grid->SetCellValue(3, 1, "Added");

    EditorTestAccess::StartCues(f, 2500);
    EXPECT_EQ(EditorTestAccess::NextCueRow(f), 3);
    EditorTestAccess::HighlightTick(f, 3000);
    // Counted as the highlighted row, painted nowhere.
    EXPECT_EQ(EditorTestAccess::HighlightRow(f), 3);
    EXPECT_EQ(EditorTestAccess::HighlightTicks(f), 8);
    EXPECT_EQ(EditorTestAccess::LyricsView(f)->GetValue(), "One\nTwo");
    for (long position = 0; position < 7; ++position)
        EXPECT_NE(ViewColour(f, position), HIGHLIGHT);
}

// The view's list of places ends with the rows it was built from. A row
// past its end is painted nowhere, even where a longer list of an earlier
// Play would still name a place in the view's text.
TEST_F(EditorCues, PaintingARowBeyondTheViewsRowsPaintsNothing)
{
    VersellaFrameCode* frame = StartWithRows(
        { { "", "One" }, { "", "Two" }, { "", "Three" }, { "", "Four" } },
        "textwindow=1\n");
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    EditorTestAccess::FillLyricsView(f);
    FillTable(f, { { "", "A first line long enough for them all" } });
    EditorTestAccess::FillLyricsView(f);
    wxTextCtrl* view = EditorTestAccess::LyricsView(f);
    ASSERT_EQ(EditorTestAccess::LyricsPosCount(f), 2u);

    for (const int row : { 2, 3, 4, -1 })
        EditorTestAccess::PaintViewRow(f, row, HIGHLIGHT);
    for (long position = 0; position < view->GetLastPosition(); ++position)
        EXPECT_NE(ViewColour(f, position), HIGHLIGHT) << position;
}
