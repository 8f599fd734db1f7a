/*
 * test_playback.cpp - playing a real track: the silent length probe, the
 * transport controls through Play, Pause and the end of the track, the
 * slider, stopwatch mode and the lyrics view.
 */
#include "PlaybackFixture.h"

#include "tagbytes.h"

#include <wx/uiaction.h>

#include <climits>
#include <fstream>
#include <sstream>

namespace
{

// Writes bytes into a file of the test's own: a saved track must never be
// one of the test data.
wxString WriteTrack(const wxString& path, const std::string& bytes)
{
    std::ofstream out(path.utf8_string(), std::ios::binary | std::ios::trunc);
    out << bytes;
    EXPECT_TRUE(out.good()) << path;
    return path;
}

std::string ReadBytes(const wxString& path)
{
    std::ifstream in(path.utf8_string(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// File > Save, which must show no box.
void Save(VersellaFrameCode& f)
{
    EditorDialogHook hook(__FILE__, __LINE__);
    wxCommandEvent save(wxEVT_MENU, wxID_SAVE);
    save.SetEventObject(&f);
    f.GetEventHandler()->ProcessEvent(save);
    hook.CheckUnmetExpectations();
}

} // namespace

class EditorPlayback : public PlaybackTest
{
};

TEST_F(EditorPlayback, ProbeLearnsTheLengthInaudiblyAndLeavesThePlayerStopped)
{
    VersellaFrameCode* frame = StartWithTrack();
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    wxMediaCtrl* player = EditorTestAccess::Media(f);
    EXPECT_EQ(EditorTestAccess::TrackLength(f), -1);

    // Whenever the probe makes the player play, it is muted.
    double loudest = 1.0;
    ASSERT_TRUE(WaitOutProbe(f, loudest));
    EXPECT_LE(loudest, 0.001);

    const wxLongLong_t length = EditorTestAccess::TrackLength(f);
    EXPECT_GE(length, TEST_TRACK_MIN_MS);
    EXPECT_LE(length, TEST_TRACK_MAX_MS);
    wxSlider* slider = EditorTestAccess::Slider(f);
    EXPECT_EQ(slider->GetMin(), 0);
    EXPECT_EQ(slider->GetMax(), length / 10);
    EXPECT_EQ(slider->GetValue(), 0);
    wxString lengthText;
    EditorTestAccess::FormatTime(f, static_cast<int>(length / 10), lengthText);
    EXPECT_EQ(EditorTestAccess::StatusBar(f)->GetStatusText(0),
              "Track length = " + lengthText);
    EXPECT_EQ(TimeBox(f), "00:00.00");

    // Stopped, at full volume again, the transport row waiting for Play.
    ASSERT_TRUE(WaitForProbe(f));
    EXPECT_DOUBLE_EQ(player->GetVolume(), 1.0);
    EXPECT_TRUE(EditorTestAccess::PlayButton(f)->IsEnabled());
    EXPECT_TRUE(slider->IsEnabled());
    EXPECT_FALSE(EditorTestAccess::PauseButton(f)->IsEnabled());
    EXPECT_FALSE(EditorTestAccess::Playing(f));

    // The player stands at the beginning: played as it is, it starts
    // there, not where the probe stopped it.
    const wxLongLong probeStop = player->Tell();
    wxLongLong startedAt = -1;
    player->Bind(wxEVT_MEDIA_PLAY, [&](wxMediaEvent& event) {
        startedAt = player->Tell();
        event.Skip();
    });
    ASSERT_TRUE(player->Play());
    ASSERT_TRUE(RunUntil([&] { return startedAt >= 0; }));
    EXPECT_LT(startedAt, probeStop);
    EXPECT_LT(startedAt, 100);
    // That playback is not the probe's: nothing mutes or stops it.
    EXPECT_DOUBLE_EQ(player->GetVolume(), 1.0);
}

// A timer tick may come between loading the track and the player's loaded
// event: the probe then starts before the event, and stays silent.
TEST_F(EditorPlayback, ProbeStartedBeforeTheLoadedEventStaysSilent)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    ASSERT_TRUE(EditorTestAccess::LoadTrack(f, TEST_TRACK_5S));
    wxTimerEvent tick(*EditorTestAccess::Timer(f));
    frame->ProcessWindowEvent(tick);
    ASSERT_TRUE(EditorTestAccess::ProbeRunning(f));

    double loudest = 1.0;
    ASSERT_TRUE(WaitOutProbe(f, loudest));
    EXPECT_LE(loudest, 0.001);
    ASSERT_TRUE(WaitForProbe(f));
    EXPECT_GE(EditorTestAccess::TrackLength(f), TEST_TRACK_MIN_MS);
    EXPECT_DOUBLE_EQ(EditorTestAccess::Media(f)->GetVolume(), 1.0);
}

TEST_F(EditorPlayback, ProbeKeepsAVolumeOtherThanFull)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    wxMediaCtrl* player = EditorTestAccess::Media(f);
    ASSERT_TRUE(EditorTestAccess::LoadTrack(f, TEST_TRACK_5S));
    player->SetVolume(0.5);
    ASSERT_TRUE(WaitForProbe(f));
    EXPECT_NEAR(player->GetVolume(), 0.5, 0.01);
}

// Opening another track (as File > Open does: stop, mark the length
// unknown, load) while the probe plays silently: the new track is probed
// too, and the volume comes back.
TEST_F(EditorPlayback, TrackOpenedDuringTheProbeIsProbedToo)
{
    VersellaFrameCode* frame = StartWithTrack();
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    wxMediaCtrl* player = EditorTestAccess::Media(f);
    ASSERT_TRUE(WaitForProbePlayback(f));

    player->Stop();
    ASSERT_TRUE(EditorTestAccess::LoadTrack(f, TEST_TRACK_5S));
    ASSERT_TRUE(WaitForProbe(f));
    EXPECT_GE(EditorTestAccess::TrackLength(f), TEST_TRACK_MIN_MS);
    EXPECT_DOUBLE_EQ(player->GetVolume(), 1.0);
    EXPECT_TRUE(EditorTestAccess::PlayButton(f)->IsEnabled());
}

// File > Close while the probe plays: the volume comes back and the
// transport row stays disabled.
TEST_F(EditorPlayback, TrackClosedDuringTheProbeLeavesTheTransportRowDisabled)
{
    VersellaFrameCode* frame = StartWithTrack();
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    wxMediaCtrl* player = EditorTestAccess::Media(f);
    ASSERT_TRUE(WaitForProbePlayback(f));

    wxCommandEvent close(wxEVT_MENU, wxID_CLOSE);
    f.ProcessWindowEvent(close);
    EXPECT_TRUE(EditorTestAccess::FileName(f).empty());

    ASSERT_TRUE(RunUntil([&] { return !EditorTestAccess::ProbeRunning(f); }));
    LetRun(300);
    EXPECT_DOUBLE_EQ(player->GetVolume(), 1.0);
    EXPECT_EQ(player->GetState(), wxMEDIASTATE_STOPPED);
    EXPECT_EQ(EditorTestAccess::TrackLength(f), 0);
    EXPECT_FALSE(EditorTestAccess::PlayButton(f)->IsEnabled());
    EXPECT_FALSE(EditorTestAccess::Slider(f)->IsEnabled());
}

// A track about as short as the playback this player needs before it tells
// the length: the probe ends silently, with the length or at the track's
// end without it, and does not start again.
TEST_F(EditorPlayback, ProbeOfAVeryShortTrackEndsAtItsEnd)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    wxMediaCtrl* player = EditorTestAccess::Media(f);
    ASSERT_TRUE(EditorTestAccess::LoadTrack(f, TEST_TRACK_1S));
    double loudest = 1.0;
    ASSERT_TRUE(WaitOutProbe(f, loudest));
    EXPECT_LE(loudest, 0.001);
    ASSERT_TRUE(RunUntil([&] {
        return player->GetState() == wxMEDIASTATE_STOPPED &&
               !EditorTestAccess::ProbeRunning(f);
    }));
    // Nothing plays again.
    LetRun(500);
    EXPECT_EQ(player->GetState(), wxMEDIASTATE_STOPPED);
    EXPECT_GE(EditorTestAccess::TrackLength(f), 0);
    EXPECT_DOUBLE_EQ(player->GetVolume(), 1.0);
    EXPECT_TRUE(EditorTestAccess::PlayButton(f)->IsEnabled());
}

TEST_F(EditorPlayback, PlayPauseAndTheEndOfTheTrackSetTheTransportControls)
{
    VersellaFrameCode* frame = StartWithKnownLength();
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    wxButton* play = EditorTestAccess::PlayButton(f);
    wxButton* pause = EditorTestAccess::PauseButton(f);
    wxSlider* slider = EditorTestAccess::Slider(f);
    wxMediaCtrl* player = EditorTestAccess::Media(f);

    const auto expectStopped = [&] {
        EXPECT_TRUE(play->IsEnabled());
        EXPECT_FALSE(pause->IsEnabled());
        EXPECT_TRUE(slider->IsEnabled());
        EXPECT_FALSE(EditorTestAccess::Playing(f));
    };

    Click(play);
    EXPECT_FALSE(play->IsEnabled());
    EXPECT_TRUE(pause->IsEnabled());
    EXPECT_FALSE(slider->IsEnabled());
    EXPECT_TRUE(EditorTestAccess::Playing(f));
    // The position advances in the time box and on the slider.
    ASSERT_TRUE(RunUntil([&] { return Centiseconds(TimeBox(f)) >= 80; }));
    EXPECT_NEAR(slider->GetValue(), Centiseconds(TimeBox(f)), 20);
    EXPECT_EQ(player->GetState(), wxMEDIASTATE_PLAYING);

    Click(pause);
    expectStopped();
    const int pausedAt = Centiseconds(TimeBox(f));
    EXPECT_EQ(slider->GetValue(), pausedAt);
    ASSERT_TRUE(RunUntil([&] {
        return player->GetState() == wxMEDIASTATE_PAUSED;
    }));
    // Paused, the time box stands still.
    LetRun(300);
    EXPECT_EQ(Centiseconds(TimeBox(f)), pausedAt);

    // Play resumes at the slider's position and runs to the end.
    Click(play);
    EXPECT_GE(Centiseconds(TimeBox(f)), pausedAt);
    const int firstShown = EditorTestAccess::UpdatePosition(f);
    EXPECT_GE(firstShown, pausedAt - 5);
    EXPECT_LT(firstShown, pausedAt + 100);

    ASSERT_TRUE(RunUntil([&] { return !EditorTestAccess::Playing(f); }));
    expectStopped();
    // The time box and the slider stay at the end.
    const int end = Centiseconds(TimeBox(f));
    EXPECT_GE(end, TEST_TRACK_MIN_MS / 10 - 20);
    EXPECT_EQ(slider->GetValue(), end);
    LetRun(300);
    EXPECT_EQ(Centiseconds(TimeBox(f)), end);
    expectStopped();
}

TEST_F(EditorPlayback, PlayWithoutATrackSaysSoAndChangesNothing)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    wxGrid* grid = EditorTestAccess::Grid(f);

    // A cell being edited is committed first.
    grid->SetGridCursor(0, 1);
    grid->EnableCellEditControl();
    ASSERT_TRUE(grid->IsCellEditControlShown());
    wxGridCellEditor* editor = grid->GetCellEditor(0, 1);
    wxTextCtrl* editorText = dynamic_cast<wxTextCtrl*>(editor->GetControl());
    editor->DecRef();
    ASSERT_NE(editorText, nullptr);
    editorText->SetValue("typed");

    // The button is disabled without a track; its event still arrives.
    // Committing the edit changes the cell, and without a track the table
    // says so first; then Play says that there is nothing to play.
    MessageBoxSeen tableGuard, seen;
    wxCommandEvent click(wxEVT_BUTTON, ID_PLAY);
    click.SetEventObject(EditorTestAccess::PlayButton(f));
    wxTEST_DIALOG(EditorTestAccess::PlayButton(f)->ProcessWindowEvent(click),
                  MessageBoxAnswer(wxID_OK, &tableGuard),
                  MessageBoxAnswer(wxID_OK, &seen));
    EXPECT_EQ(tableGuard.caption, "Cannot complete this operation");
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.message, "No track is currently open.");
    EXPECT_EQ(seen.caption, "Error");
    EXPECT_EQ(seen.style & (wxOK | wxICON_ERROR), wxOK | wxICON_ERROR);
    EXPECT_EQ(seen.parent, frame);

    EXPECT_FALSE(grid->IsCellEditControlShown());
    EXPECT_EQ(grid->GetCellValue(0, 1), "typed");
    EXPECT_FALSE(EditorTestAccess::Playing(f));
    EXPECT_FALSE(EditorTestAccess::PauseButton(f)->IsEnabled());
    EXPECT_TRUE(grid->IsShown());
}

TEST_F(EditorPlayback, SliderShowsItsPositionAndPlayStartsThere)
{
    VersellaFrameCode* frame = StartWithKnownLength();
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    wxSlider* slider = EditorTestAccess::Slider(f);
    wxMediaCtrl* player = EditorTestAccess::Media(f);

    Slide(slider, wxEVT_SCROLL_THUMBTRACK, 120);
    EXPECT_EQ(TimeBox(f), "00:01.20");
    Slide(slider, wxEVT_SCROLL_CHANGED, 250);
    EXPECT_EQ(TimeBox(f), "00:02.50");
    // Moving the slider seeks nothing and, in media mode, marks nothing.
    EXPECT_EQ(player->GetState(), wxMEDIASTATE_STOPPED);
    EXPECT_FALSE(EditorTestAccess::SliderMoved(f));

    Click(EditorTestAccess::PlayButton(f));
    ASSERT_TRUE(RunUntil([&] { return player->GetState() == wxMEDIASTATE_PLAYING; }));
    const int shown = EditorTestAccess::UpdatePosition(f);
    EXPECT_GE(shown, 250);
    EXPECT_LT(shown, 350);
}

TEST_F(EditorPlayback, SliderDragWithoutALengthReadsItFirst)
{
    VersellaFrameCode* frame = StartWithKnownLength();
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    wxSlider* slider = EditorTestAccess::Slider(f);

    // No length known: the drag reads it again (stopped, this player tells
    // none) and puts the slider at 0, then shows the dragged position.
    EditorTestAccess::SetTrackLength(f, 0);
    slider->SetValue(300);
    wxScrollEvent drag(wxEVT_SCROLL_THUMBTRACK, slider->GetId(), 200,
                       wxHORIZONTAL);
    drag.SetEventObject(slider);
    slider->ProcessWindowEvent(drag);
    EXPECT_EQ(slider->GetValue(), 0);
    EXPECT_EQ(TimeBox(f), "00:02.00");
    EXPECT_GE(EditorTestAccess::TrackLength(f), 0);
}

TEST_F(EditorPlayback, StopwatchFirstPlayStartsAtZero)
{
    VersellaFrameCode* frame = StartWithKnownLength("synctimer=1\n");
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    wxMediaCtrl* player = EditorTestAccess::Media(f);

    // However long the window has been open, the stopwatch stands at 0.
    LetRun(500);
    EXPECT_EQ(EditorTestAccess::Stopwatch(f).Time(), 0);

    Click(EditorTestAccess::PlayButton(f));
    const int first = EditorTestAccess::UpdatePosition(f);
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 30);
    ASSERT_TRUE(RunUntil([&] { return player->GetState() == wxMEDIASTATE_PLAYING; }));
    EXPECT_LT(player->Tell(), 500);

    // Positions come from the stopwatch, which Pause freezes.
    ASSERT_TRUE(RunUntil([&] { return Centiseconds(TimeBox(f)) >= 50; }));
    Click(EditorTestAccess::PauseButton(f));
    const long frozen = EditorTestAccess::Stopwatch(f).Time();
    EXPECT_EQ(Centiseconds(TimeBox(f)), frozen / 10);
    LetRun(300);
    EXPECT_EQ(EditorTestAccess::Stopwatch(f).Time(), frozen);

    // The next Play resumes at the frozen reading.
    Click(EditorTestAccess::PlayButton(f));
    const int resumed = EditorTestAccess::UpdatePosition(f);
    EXPECT_GE(resumed, frozen / 10);
    EXPECT_LT(resumed, frozen / 10 + 30);
    Click(EditorTestAccess::PauseButton(f));
}

TEST_F(EditorPlayback, StopwatchAfterASliderMoveStartsAtZero)
{
    VersellaFrameCode* frame = StartWithKnownLength("synctimer=1\n");
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    wxStopWatch& stopwatch = EditorTestAccess::Stopwatch(f);

    // A reading frozen at 1.5 s, then the slider is moved to 3 s.
    Click(EditorTestAccess::PlayButton(f));
    stopwatch.Start(1500);
    Click(EditorTestAccess::PauseButton(f));
    ASSERT_GE(stopwatch.Time(), 1500);
    Slide(EditorTestAccess::Slider(f), wxEVT_SCROLL_CHANGED, 300);
    EXPECT_TRUE(EditorTestAccess::SliderMoved(f));
    EXPECT_EQ(TimeBox(f), "00:03.00");

    // Play starts at 0, neither at the reading nor at the slider.
    Click(EditorTestAccess::PlayButton(f));
    EXPECT_FALSE(EditorTestAccess::SliderMoved(f));
    const int started = EditorTestAccess::UpdatePosition(f);
    EXPECT_GE(started, 0);
    EXPECT_LT(started, 30);
    Click(EditorTestAccess::PauseButton(f));

    // The mark also holds when stopwatch mode is switched off after the
    // move: media mode would otherwise start at the slider's 2 s.
    Slide(EditorTestAccess::Slider(f), wxEVT_SCROLL_THUMBTRACK, 200);
    EXPECT_TRUE(EditorTestAccess::SliderMoved(f));
    g_app->m_stopwatch = false;
    Click(EditorTestAccess::PlayButton(f));
    wxMediaCtrl* player = EditorTestAccess::Media(f);
    ASSERT_TRUE(RunUntil([&] { return player->GetState() == wxMEDIASTATE_PLAYING; }));
    EXPECT_LT(EditorTestAccess::UpdatePosition(f), 100);
}

// Stopwatch mode: a track opened, or the track closed, sets the stopwatch
// back to 0, as it stands when the editor starts, so that the next track
// plays, and is stamped, from its beginning and not from where the last
// one was paused.
TEST_F(EditorPlayback, StopwatchStartsAtZeroAfterOpenAndClose)
{
    VersellaFrameCode* frame = StartWithKnownLength("synctimer=1\n");
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    wxMediaCtrl* player = EditorTestAccess::Media(f);
    wxStopWatch& stopwatch = EditorTestAccess::Stopwatch(f);
    const wxString other = WriteTrack(Home() + "/other.mp3", ReadBytes(TEST_TRACK_5S));
    EditorTestAccess::SetFileChooser(
        f, [&](const EditorTestAccess::FileDialogRequest&) { return other; });
    const auto command = [&](int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(&f);
        f.GetEventHandler()->ProcessEvent(event);
    };
    // Plays until the time box has passed 0.5 s, then pauses there.
    const auto playAndPause = [&] {
        Click(EditorTestAccess::PlayButton(f));
        ASSERT_TRUE(RunUntil([&] { return Centiseconds(TimeBox(f)) >= 50; }));
        Click(EditorTestAccess::PauseButton(f));
        ASSERT_GE(stopwatch.Time(), 500);
    };

    playAndPause();
    wxTEST_DIALOG(command(wxID_OPEN), MessageBoxAnswer(wxID_OK, nullptr));
    ASSERT_EQ(EditorTestAccess::FileName(f), other);
    EXPECT_EQ(stopwatch.Time(), 0);
    // Once the player has the new track, the time box shows its start; Play
    // comes at once, while the length probe may still run, as a user may
    // press it.
    EXPECT_TRUE(RunUntil([&] { return TimeBox(f) == "00:00.00"; })) << TimeBox(f);

    Click(EditorTestAccess::PlayButton(f));
    const int started = EditorTestAccess::UpdatePosition(f);
    EXPECT_GE(started, 0);
    EXPECT_LT(started, 30);
    ASSERT_TRUE(RunUntil([&] { return player->GetState() == wxMEDIASTATE_PLAYING; }));
    EXPECT_LT(player->Tell(), 500);
    Click(EditorTestAccess::PauseButton(f));

    // Closed after a pause, the stopwatch waits at 0 for the next track.
    playAndPause();
    command(wxID_CLOSE);
    EXPECT_EQ(stopwatch.Time(), 0);
    LetRun(300);  // the stop that the close set off
    EXPECT_EQ(stopwatch.Time(), 0);
}

// ------------------------------------------------------------ lyrics view

TEST_F(EditorPlayback, LyricsViewJoinsRowsIntoLines)
{
    VersellaFrameCode* frame = StartWithoutTips("textwindow=1\n");
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;

    struct Case
    {
        std::vector<Row> rows;
        const char* view;
        // start and end of each row's text; both 0 for a row without text
        std::vector<std::pair<long, long>> ranges;
    };
    const Case cases[] = {
        { { { "", "Hel" }, { "", "_lo" }, { "", " world" }, { "", "Next" } },
          "Hello world\nNext",
          { { 0, 3 }, { 3, 5 }, { 5, 11 }, { 12, 16 }, { 0, 0 } } },
        { { { "", "Hel" }, { "", "-lo" }, { "", "#-ing" }, { "", "_" } },
          "Hel-lo\n-ing",
          { { 0, 3 }, { 3, 6 }, { 7, 11 }, { 11, 11 }, { 0, 0 } } },
        // Leading spaces collapse to one; blank rows take no part, and a
        // new line gets one line break however many blank rows precede it.
        { { { "", "Hel" }, { "", "   lo  " }, { "", "  " }, { "", "" },
            { "", "Next" } },
          "Hel lo \nNext",
          { { 0, 3 }, { 3, 7 }, { 0, 0 }, { 0, 0 }, { 8, 12 }, { 0, 0 } } },
        // White space at a row's end is the blank before the next row.
        { { { "", "Hel" }, { "", "_lo " }, { "", "_world" } },
          "Hello world",
          { { 0, 3 }, { 3, 6 }, { 6, 11 }, { 0, 0 } } },
        // A row that begins with a blank after one that ends with one adds
        // no second blank.
        { { { "", "Hel" }, { "", "_lo " }, { "", " world" } },
          "Hello world",
          { { 0, 3 }, { 3, 6 }, { 6, 11 }, { 0, 0 } } },
        // Places count characters, as the view does: beyond ASCII, beyond
        // 16 bits, tabs inside a row.
        { { { "", "Gr\xC3\xBC\xC3\x9F" }, { "", "_\xF0\x9F\x8E\xB5\t" },
            { "", " a\tb" }, { "", "Next" } },
          "Gr\xC3\xBC\xC3\x9F\xF0\x9F\x8E\xB5 a\tb\nNext",
          { { 0, 4 }, { 4, 6 }, { 6, 9 }, { 10, 14 }, { 0, 0 } } },
        // Without text in row 0 the view begins with an empty line.
        { { { "", "" }, { "", "First" }, { "", "#" }, { "", "Third" } },
          "\nFirst\n\nThird",
          { { 0, 0 }, { 1, 6 }, { 7, 7 }, { 8, 13 }, { 0, 0 } } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.view);
        FillTable(f, c.rows);
        EditorTestAccess::FillLyricsView(f);
        wxTextCtrl* view = EditorTestAccess::LyricsView(f);
        EXPECT_EQ(view->GetValue(), wxString::FromUTF8(c.view));
        ASSERT_EQ(EditorTestAccess::LyricsPosCount(f), c.ranges.size());
        for (size_t row = 0; row < c.ranges.size(); ++row)
        {
            SCOPED_TRACE(row);
            const long start = EditorTestAccess::LyricsStart(f, row);
            const long end = EditorTestAccess::LyricsEnd(f, row);
            EXPECT_EQ(start, c.ranges[row].first);
            EXPECT_EQ(end, c.ranges[row].second);
            // The view holds the row's own text there.
            if (row < c.rows.size())
            {
                bool startsLine = false;
                wxString piece;
                if (EditorTestAccess::ParseRowText(
                        wxString::FromUTF8(c.rows[row].second), startsLine,
                        piece))
                {
                    // Less the blank it begins with, where the row before
                    // ends with one.
                    if (piece.StartsWith(" ") && start > 0 &&
                        view->GetRange(start - 1, start) == " ")
                        piece.erase(0, 1);
                    EXPECT_EQ(view->GetRange(start, end), piece);
                }
            }
        }
        EXPECT_TRUE(view->IsShown());
        EXPECT_FALSE(EditorTestAccess::Grid(f)->IsShown());
    }
}

TEST_F(EditorPlayback, PlayShowsTheLyricsViewAndADoubleClickBringsBackTheTable)
{
    VersellaFrameCode* frame =
        StartWithKnownLength("textwindow=1\n[Position]\nframe=800 600\n");
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    wxGrid* grid = EditorTestAccess::Grid(f);
    wxTextCtrl* view = EditorTestAccess::LyricsView(f);
    FillTable(f, { { "00:00.20", "One" }, { "00:00.40", "two" } });
    g_app->m_lyricsFont = wxFont(wxFontInfo(20).Family(wxFONTFAMILY_ROMAN));

    // A real click on Play.
    wxUIActionSimulator sim;
    wxButton* play = EditorTestAccess::PlayButton(f);
    sim.MouseMove(play->GetScreenPosition() + play->GetSize() / 2);
    LetRun(50);
    sim.MouseClick();
    ASSERT_TRUE(RunUntil([&] { return EditorTestAccess::Playing(f); }));
    EXPECT_TRUE(view->IsShown());
    EXPECT_FALSE(grid->IsShown());
    EXPECT_EQ(view->GetValue(), "One\ntwo");
    EXPECT_EQ(view->GetFont().GetPointSize(), 20);
    // The view fills the body in the table's place, and has the keyboard:
    // Space stamps the table behind it.
    ASSERT_TRUE(RunUntil([&] { return view->GetSize().y > 100; }));
    EXPECT_EQ(wxWindow::FindFocus(), view);
    ASSERT_TRUE(RunUntil([&] {
        return EditorTestAccess::Media(f)->GetState() == wxMEDIASTATE_PLAYING;
    }));
    sim.Char(WXK_SPACE);
    ASSERT_TRUE(RunUntil([&] { return grid->GetCellValue(0, 0) != "00:00.20"; }));
    EXPECT_EQ(grid->GetGridCursorRow(), 1);

    // A double click on the view while playing changes nothing.
    wxMouseEvent dclick(wxEVT_LEFT_DCLICK);
    dclick.SetEventObject(view);
    EXPECT_TRUE(view->ProcessWindowEvent(dclick));
    EXPECT_TRUE(view->IsShown());
    EXPECT_FALSE(grid->IsShown());
    // Nor does a real one on a word: the view selects nothing.
    sim.MouseMove(view->GetScreenPosition() + wxPoint(20, 20));
    LetRun(100);
    sim.MouseDblClick();
    LetRun(500);
    long from = -1, to = -1;
    view->GetSelection(&from, &to);
    EXPECT_EQ(from, to) << view->GetStringSelection();
    EXPECT_TRUE(view->IsShown());
    EXPECT_FALSE(grid->IsShown());

    // Paused, a real double click brings back the table.
    Click(EditorTestAccess::PauseButton(f));
    sim.MouseMove(view->GetScreenPosition() + wxPoint(30, 30));
    LetRun(100);
    sim.MouseDblClick();
    ASSERT_TRUE(RunUntil([&] { return grid->IsShown(); }));
    EXPECT_FALSE(view->IsShown());
    ASSERT_TRUE(RunUntil([&] { return grid->GetSize().y > 100; }));

    // With the setting off, Play leaves the table where it is.
    g_app->m_lyricsView = false;
    Click(EditorTestAccess::PlayButton(f));
    EXPECT_TRUE(grid->IsShown());
    EXPECT_FALSE(view->IsShown());
}

// A view far longer than 65,536 characters: every row keeps its own place,
// so the rows near the end are painted and scrolled to, not rows that their
// position would give cut to 16 bits.
TEST_F(EditorPlayback, LyricsViewLongerThanSixteenBitsPaintsAndScrollsTheRightRows)
{
    VersellaFrameCode* frame =
        StartWithoutTips("textwindow=1\n[Position]\nframe=800 600\n");
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    EditorTestAccess::Timer(f)->Stop();

    // 1200 lines of 70 characters, one second apart.
    const int lines = 1200;
    std::vector<std::string> texts, stamps;
    for (int i = 0; i < lines; ++i)
    {
        char stamp[16];
        snprintf(stamp, sizeof stamp, "%02d:%02d.00", (i + 1) / 60, (i + 1) % 60);
        stamps.push_back(stamp);
        std::string text = "Line " + std::to_string(i) + " ";
        text.resize(70, 'x');
        texts.push_back(text);
    }
    std::vector<Row> rows;
    for (int i = 0; i < lines; ++i)
        rows.push_back({ stamps[i].c_str(), texts[i].c_str() });
    FillTable(f, rows);

    EditorTestAccess::FillLyricsView(f);
    wxTextCtrl* view = EditorTestAccess::LyricsView(f);
    ASSERT_GT(view->GetLastPosition(), 65536 + 71 * 100);
    ASSERT_TRUE(RunUntil([&] { return view->GetSize().y > 100; }));

    const int row = 1100;  // its text lies at 78,100
    const long start = EditorTestAccess::LyricsStart(f, row);
    const long end = EditorTestAccess::LyricsEnd(f, row);
    EXPECT_EQ(start, 71L * row);
    EXPECT_EQ(end, start + 70);
    EXPECT_EQ(view->GetRange(start, end), wxString(texts[row]));

    // The cue at row 1100's stamp paints its text, and only its text.
    const int cueMs = (row + 1) * 1000;
    EditorTestAccess::StartCues(f, cueMs);
    EXPECT_EQ(EditorTestAccess::NextCueRow(f), row);
    EditorTestAccess::HighlightTick(f, cueMs);
    EXPECT_EQ(EditorTestAccess::HighlightRow(f), row);
    EXPECT_EQ(ViewColour(f, start), wxColour(192, 192, 255));
    EXPECT_EQ(ViewColour(f, end - 1), wxColour(192, 192, 255));
    EXPECT_NE(ViewColour(f, start - 2), wxColour(192, 192, 255));
    EXPECT_NE(ViewColour(f, end + 1), wxColour(192, 192, 255));
    // The row that a 16-bit start would name is left alone.
    EXPECT_NE(ViewColour(f, start & 0xFFFF), wxColour(192, 192, 255));

    // Its line is the third visible line once the view has scrolled.
    EXPECT_TRUE(RunUntil([&] { return FirstVisibleLine(f) == row - 2; }))
        << "first visible line " << FirstVisibleLine(f);
}

TEST_F(EditorPlayback, OptionsTakeEffectAtThePlayAfterThem)
{
    // The lyrics view is rebuilt at every Play from the table as it is.
    VersellaFrameCode* frame = StartWithKnownLength("textwindow=1\n");
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    FillTable(f, { { "", "First" } });
    Click(EditorTestAccess::PlayButton(f));
    EXPECT_EQ(EditorTestAccess::LyricsView(f)->GetValue(), "First");
    Click(EditorTestAccess::PauseButton(f));
    FillTable(f, { { "", "Second" }, { "", "_row" } });
    Click(EditorTestAccess::PlayButton(f));
    EXPECT_EQ(EditorTestAccess::LyricsView(f)->GetValue(), "Secondrow");
    EXPECT_EQ(EditorTestAccess::LyricsPosCount(f), 3u);
    Click(EditorTestAccess::PauseButton(f));
}

// ------------------------------------------------------ saving while playing

// The save takes the track from the player while it rewrites it and gives
// it back: playback goes on from where it stood, and so do the cues.
TEST_F(EditorPlayback, SaveDuringPlaybackPlaysOnFromWhereItWas)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    wxMediaCtrl* player = EditorTestAccess::Media(f);
    const wxString track =
        WriteTrack(Home() + "/song.mp3", ReadBytes(TEST_TRACK_5S));

    // Positions from the stopwatch, then from the player.
    for (bool stopwatch : { true, false })
    {
        SCOPED_TRACE(stopwatch ? "stopwatch" : "player's position");
        g_app->m_stopwatch = stopwatch;
        EditorTestAccess::Stopwatch(f).Start(0);
        EditorTestAccess::Stopwatch(f).Pause();
        ASSERT_TRUE(EditorTestAccess::LoadTrack(f, track));
        ASSERT_TRUE(WaitForProbe(f));
        FillTable(f, { { "00:00.50", "One" }, { "00:01.50", "Two" }, { "00:02.50", "Three" } });
        EditorTestAccess::SetModified(f, true);

        Click(EditorTestAccess::PlayButton(f));
        ASSERT_TRUE(RunUntil([&] { return EditorTestAccess::HighlightRow(f) == 0; }));
        const int held = Centiseconds(TimeBox(f));
        Save(f);
        EXPECT_FALSE(EditorTestAccess::Modified(f));
        EXPECT_NE(ReadBytes(track).find("SYLT"), std::string::npos) << "saved";

        // It plays on: never stopped, never back at the start, and the
        // next row lights up at its stamp.
        bool stopped = false;
        int lowest = INT_MAX;
        ASSERT_TRUE(RunUntil([&] {
            stopped = stopped || !EditorTestAccess::Playing(f) ||
                      !EditorTestAccess::PauseButton(f)->IsEnabled();
            lowest = std::min(lowest, Centiseconds(TimeBox(f)));
            return stopped || EditorTestAccess::HighlightRow(f) == 1;
        }));
        EXPECT_FALSE(stopped);
        EXPECT_GE(lowest, held);
        EXPECT_EQ(player->GetState(), wxMEDIASTATE_PLAYING);
        const wxLongLong_t at = player->Tell();
        EXPECT_GE(at, 1450);
        EXPECT_LT(at, 2000);
        // The player stands where the positions say.
        EXPECT_NEAR(EditorTestAccess::UpdatePosition(f) * 10.0, static_cast<double>(at), 150.0);
        EXPECT_EQ(CellColour(f, 0), *wxWHITE) << "the row before has faded";
        EXPECT_FALSE(EditorTestAccess::PlayButton(f)->IsEnabled());

        Click(EditorTestAccess::PauseButton(f));
    }
}

// A player that does not play again after the save (here: one that never
// played, given random bytes, whose stop has not been seen yet): playback
// stops cleanly, and no row stays lit, in the table or in the lyrics view.
TEST_F(EditorPlayback, SaveDuringPlaybackThatCannotGoOnStopsCleanly)
{
    VersellaFrameCode* frame = StartWithoutTips();
    ASSERT_NE(frame, nullptr);
    VersellaFrameCode& f = *frame;
    wxMediaCtrl* player = EditorTestAccess::Media(f);
    const wxString track =
        WriteTrack(Home() + "/noise.mp3", tagbytes::patternBytes(50000, 18));
    const wxColour lit(192, 192, 255);

    for (bool lyricsView : { false, true })
    {
        SCOPED_TRACE(lyricsView ? "lyrics view" : "table");
        g_app->m_lyricsView = lyricsView;
        ASSERT_TRUE(EditorTestAccess::LoadTrack(f, track));
        ASSERT_TRUE(RunUntil([&] { return EditorTestAccess::PlayButton(f)->IsEnabled(); }));
        FillTable(f, { { "00:00.50", "One" }, { "00:01.50", "Two" } });
        EditorTestAccess::SetModified(f, true);

        Click(EditorTestAccess::PlayButton(f));
        EditorTestAccess::HighlightTick(f, 500);
        ASSERT_EQ(EditorTestAccess::HighlightRow(f), 0);
        EXPECT_EQ(lyricsView ? ViewColour(f, 0) : CellColour(f, 0), lit);

        Save(f);
        EXPECT_FALSE(EditorTestAccess::Modified(f));
        EditorDialogHook hook(__FILE__, __LINE__);
        ASSERT_TRUE(RunUntil([&] { return !EditorTestAccess::Playing(f); }));
        LetRun(300);
        hook.CheckUnmetExpectations();

        EXPECT_FALSE(EditorTestAccess::Playing(f));
        EXPECT_NE(player->GetState(), wxMEDIASTATE_PLAYING);
        EXPECT_TRUE(EditorTestAccess::PlayButton(f)->IsEnabled());
        EXPECT_FALSE(EditorTestAccess::PauseButton(f)->IsEnabled());
        EXPECT_TRUE(EditorTestAccess::Slider(f)->IsEnabled());
        EXPECT_EQ(EditorTestAccess::HighlightRow(f), -1);
        EXPECT_EQ(CellColour(f, 0), *wxWHITE);
        if (lyricsView)
        {
            EXPECT_EQ(ViewColour(f, 0), *wxWHITE);
            EXPECT_EQ(ViewColour(f, 2), *wxWHITE);
        }
    }
}
