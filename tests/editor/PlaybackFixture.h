/*
 * PlaybackFixture.h - the editor with a real track in its player, for the
 * playback, stamping and cue tests.
 *
 * The track is a five-second tone (tests/data/tone-5s.mp3). Tests that
 * need real playback drive the player; tests that need exact timing stop
 * the window's timer and call its tick with chosen positions.
 */
#ifndef VERSELLA_TESTS_PLAYBACKFIXTURE_H
#define VERSELLA_TESTS_PLAYBACKFIXTURE_H

#include "EditorFixture.h"

#include <wx/button.h>
#include <wx/grid.h>
#include <wx/mediactrl.h>
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Colours in test messages.
inline void PrintTo(const wxColour& colour, std::ostream* out)
{
    *out << colour.GetAsString(wxC2S_CSS_SYNTAX).utf8_string();
}

// The test track's length as the player tells it, give or take the
// encoder's padding.
constexpr int TEST_TRACK_MIN_MS = 4900;
constexpr int TEST_TRACK_MAX_MS = 5300;

// One table row: time cell, text cell.
using Row = std::pair<const char*, const char*>;

class PlaybackTest : public EditorTest
{
protected:
    // Starts the editor (no tips, plus these settings) and loads the test
    // track as File > Open does; the length probe then starts.
    VersellaFrameCode* StartWithTrack(const std::string& settings = "")
    {
        VersellaFrameCode* frame = StartWithoutTips(settings);
        if (frame)
        {
            EXPECT_TRUE(EditorTestAccess::LoadTrack(*frame, TEST_TRACK_5S));
        }
        return frame;
    }

    // Waits until the length probe has learnt the length and stopped.
    bool WaitForProbe(VersellaFrameCode& f)
    {
        wxMediaCtrl* player = EditorTestAccess::Media(f);
        return RunUntil([&] {
            return EditorTestAccess::TrackLength(f) > 0 &&
                   !EditorTestAccess::ProbeRunning(f) &&
                   player->GetState() == wxMEDIASTATE_STOPPED;
        });
    }

    // Runs while the length probe is pending. loudest receives the highest
    // volume that the player had whenever it was seen playing meanwhile (0
    // when it never was); false after the time limit. (This player tells
    // the length only after some playback, so a length learnt means the
    // probe played.)
    bool WaitOutProbe(VersellaFrameCode& f, double& loudest)
    {
        wxMediaCtrl* player = EditorTestAccess::Media(f);
        loudest = 0.0;
        return RunUntil([&] {
            if (EditorTestAccess::TrackLength(f) != -1)
                return true;
            if (player->GetState() == wxMEDIASTATE_PLAYING)
                loudest = std::max(loudest, player->GetVolume());
            return false;
        });
    }

    // Waits until the probe's muted playback runs.
    bool WaitForProbePlayback(VersellaFrameCode& f)
    {
        wxMediaCtrl* player = EditorTestAccess::Media(f);
        return RunUntil([&] {
            return EditorTestAccess::ProbeRunning(f) &&
                   player->GetState() == wxMEDIASTATE_PLAYING;
        });
    }

    // Lets the editor run for a while, to see that nothing changes.
    void LetRun(int ms)
    {
        RunUntil([] { return false; }, ms);
    }

    // Starts the editor with the track loaded and its length known.
    VersellaFrameCode* StartWithKnownLength(const std::string& settings = "")
    {
        VersellaFrameCode* frame = StartWithTrack(settings);
        if (frame)
        {
            EXPECT_TRUE(WaitForProbe(*frame));
        }
        return frame;
    }

    // A click on an enabled button, as its own event.
    static void Click(wxButton* button)
    {
        EXPECT_TRUE(button->IsEnabled());
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    }

    // The slider's events: dragging its thumb, and the end of a move.
    static void Slide(wxSlider* slider, wxEventType type, int value)
    {
        slider->SetValue(value);
        wxScrollEvent event(type, slider->GetId(), value, wxHORIZONTAL);
        event.SetEventObject(slider);
        slider->ProcessWindowEvent(event);
    }

    // Fills the table with these rows and one empty row behind them.
    static void FillTable(VersellaFrameCode& f, const std::vector<Row>& rows)
    {
        wxGrid* grid = EditorTestAccess::Grid(f);
        grid->ClearGrid();
        if (grid->GetNumberRows() > 1)
            grid->DeleteRows(1, grid->GetNumberRows() - 1);
        grid->InsertRows(0, static_cast<int>(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i)
        {
            grid->SetCellValue(static_cast<int>(i), 0,
                               wxString::FromUTF8(rows[i].first));
            grid->SetCellValue(static_cast<int>(i), 1,
                               wxString::FromUTF8(rows[i].second));
        }
    }

    // Background of a row's text cell in the table.
    static wxColour CellColour(VersellaFrameCode& f, int row)
    {
        return EditorTestAccess::Grid(f)->GetCellBackgroundColour(row, 1);
    }

    // Background of the lyrics view's character at position; not valid
    // where none was set.
    static wxColour ViewColour(VersellaFrameCode& f, long position)
    {
        wxTextAttr style;
        if (!EditorTestAccess::LyricsView(f)->GetStyle(position, style) ||
            !style.HasBackgroundColour())
            return wxColour();
        return style.GetBackgroundColour();
    }

    // The line shown at the top of the lyrics view.
    static long FirstVisibleLine(VersellaFrameCode& f)
    {
        wxTextCtrl* view = EditorTestAccess::LyricsView(f);
        long position = 0, column = 0, line = -1;
        view->HitTest(wxPoint(4, 4), &position);
        view->PositionToXY(position, &column, &line);
        return line;
    }

    // The playing position shown in the time box.
    static wxString TimeBox(VersellaFrameCode& f)
    {
        return EditorTestAccess::TimeBox(f)->GetValue();
    }

    // A time as the table and the time box show it, "mm:ss.hh", in
    // hundredths of a second; -1 for any other text.
    static int Centiseconds(const wxString& text)
    {
        long minutes = 0, seconds = 0, hundredths = 0;
        if (text.length() < 8 || !text.BeforeFirst(':').ToLong(&minutes) ||
            !text.AfterFirst(':').BeforeFirst('.').ToLong(&seconds) ||
            !text.AfterLast('.').ToLong(&hundredths))
            return -1;
        return static_cast<int>(minutes * 6000 + seconds * 100 + hundredths);
    }
};

#endif // VERSELLA_TESTS_PLAYBACKFIXTURE_H
