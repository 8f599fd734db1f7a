/*
 * FrameCues.cpp - stamping rows with Space while the track plays, and the
 * cue tracker that lights up each row when playback reaches its stamp and
 * fades it out again, in the table or in the lyrics view.
 */
#include "VersellaFrameCode.h"

#include "TextBytes.h"
#include "VersellaApp.h"

#include <wx/grid.h>
#include <wx/mediactrl.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <climits>

namespace
{

const wxColour HIGHLIGHT(192, 192, 255);
const wxColour WHITE(255, 255, 255);

// The fade's last steps, by the ticks left: white at 0.
const wxColour FADE[4] = {
    WHITE,
    wxColour(240, 240, 255),
    wxColour(224, 224, 255),
    wxColour(208, 208, 255),
};

} // namespace

void VersellaFrameCode::OnCharHook(wxKeyEvent& event)
{
    // Everything but a Space goes its usual way, and so does a Space for
    // an open cell editor, which types a blank.
    if (event.GetKeyCode() != WXK_SPACE || m_grid->IsCellEditControlShown())
    {
        event.Skip();
        return;
    }
    // Passed on when not stamping: the focused control then gets the key
    // as usual (the table hands it to OnKeyDown once more).
    OnKeyDown(event);
}

void VersellaFrameCode::OnKeyDown(wxKeyEvent& event)
{
    if (event.GetKeyCode() != WXK_SPACE ||
        m_mediaCtrl->GetState() != wxMEDIASTATE_PLAYING)
    {
        event.Skip();
        return;
    }

    // A table that has never had a cursor stamps its first row.
    const int row = std::max(m_grid->GetGridCursorRow(), 0);
    wxString text;
    const int cs = FormatTime(-1, text);
    m_grid->SetCellValue(row, 0, text);
    m_modified = true;
    // A stamp in the rows that the cue search knows to hold none: they now
    // begin below it.
    if (row >= m_noCueRow)
        m_noCueRow = row + 1;

    // The row under a stamp is never the last row.
    KeepEmptyLastRow(row);

    if (m_highlightRow >= 0)
        PaintTableRow(m_highlightRow, WHITE);
    m_highlightRow = row;
    m_highlightTicks = g_app->m_highlight;
    PaintTableRow(row, HIGHLIGHT);

    m_grid->SetGridCursor(row + 1, 0);
    m_grid->MakeCellVisible(row + 1, 0);
    m_grid->Refresh();

    FindNextCue(ClampMs(static_cast<wxLongLong_t>(cs) * 10));
}

void VersellaFrameCode::StartCues(int start)
{
    m_nextCueRow = -1;
    m_highlightRow = -1;
    m_highlightTicks = 0;

    // The table may have changed in any way since the last playback.
    ForgetCueScan();
    FindNextCue(start);
    if (m_nextCueRow < 0)
        m_nextCueRow = 0;

    if (g_app->m_lyricsView)
    {
        if (!m_lyricsPos.empty())
            ScrollLyricsView(true);
    }
    else if (m_nextCueRow < m_grid->GetNumberRows())
        m_grid->MakeCellVisible(m_nextCueRow, 0);
}

void VersellaFrameCode::FindNextCue(int ms)
{
    m_nextCueTime = INT_MAX;
    const int first = m_nextCueRow + 1;
    const int rows = m_grid->GetNumberRows();
    // Rows known to hold no stamp at or after ms are not read again: while
    // the user stamps a table row by row, every row below is such a row,
    // and a search then ends at once.
    const int end = ms >= m_noCueMs ? std::min(rows, m_noCueRow) : rows;
    for (int row = first; row < end; ++row)
    {
        // (An empty cell's text is passed over without being worked on.)
        const wxString cell = m_grid->GetCellValue(row, 0);
        int32_t time = 0;
        if (!cell.empty() && ParseTimeCell(Trimmed(cell), time) && time >= ms)
        {
            m_nextCueTime = time;
            m_nextCueRow = row;
            return;
        }
    }

    // No row from first on holds a stamp at or after ms. Kept unless what
    // was known already says as much.
    if (!(m_noCueRow <= first && m_noCueMs <= ms))
    {
        m_noCueRow = first;
        m_noCueMs = ms;
    }
}

void VersellaFrameCode::ForgetCueScan()
{
    m_noCueRow = INT_MAX;
}

void VersellaFrameCode::HighlightTick(int ms)
{
    // The setting is read at every tick: it decides where each step paints,
    // even when it changed during playback.
    const bool inView = g_app->m_lyricsView;

    if (m_highlightTicks > 0)
    {
        --m_highlightTicks;
        if (m_highlightTicks <= 3)
        {
            if (inView)
            {
                PaintViewRow(m_highlightRow, FADE[m_highlightTicks]);
                m_lyricsText->Refresh();
            }
            else
            {
                PaintTableRow(m_highlightRow, FADE[m_highlightTicks]);
                m_grid->Refresh();
            }
            if (m_highlightTicks == 0)
            {
                // In the table the cursor follows the faded row, unless
                // the user is typing into a cell: moving the cursor would
                // close that cell's editor in mid-word and send the keys
                // that follow to another cell.
                const int next = m_highlightRow + 1;
                if (!inView && m_highlightRow >= 0 &&
                    next < m_grid->GetNumberRows() &&
                    !m_grid->IsCellEditControlEnabled())
                {
                    m_grid->SetGridCursor(next, 0);
                    m_grid->MakeCellVisible(next, 0);
                }
                m_highlightRow = -1;
            }
        }
    }

    if (ms < m_nextCueTime)
        return;

    // The cue: the old highlight goes at once, the new row lights up.
    if (m_highlightRow >= 0)
    {
        if (inView)
            PaintViewRow(m_highlightRow, WHITE);
        else
            PaintTableRow(m_highlightRow, WHITE);
    }
    m_highlightRow = m_nextCueRow;
    m_highlightTicks = g_app->m_highlight;
    if (inView)
    {
        ScrollLyricsView(false);
        PaintViewRow(m_highlightRow, HIGHLIGHT);
        m_lyricsText->Refresh();
    }
    else
    {
        if (m_highlightRow < m_grid->GetNumberRows())
            m_grid->MakeCellVisible(m_highlightRow, 0);
        PaintTableRow(m_highlightRow, HIGHLIGHT);
        m_grid->Refresh();
    }

    FindNextCue(ms);
}

void VersellaFrameCode::ScrollLyricsView(bool force)
{
    // Rows added after Play have no place in the view.
    if (m_nextCueRow < 0 ||
        static_cast<size_t>(m_nextCueRow) >= m_lyricsPos.size())
        return;
    const long start = m_lyricsPos[m_nextCueRow].start;
    if (start == 0 && !force)
        return;

    long column = 0, line = 0;
    if (!m_lyricsText->PositionToXY(start, &column, &line))
        return;
    const long top = m_lyricsText->XYToPosition(0, line < 2 ? 0 : line - 2);
    if (top < 0)
        return;

    // The line of top becomes the first visible line, as far as the text
    // allows. The view's own ShowPosition scrolls only as far as needed to
    // bring a position into sight, so the view is scrolled by the pixels
    // that the line lies below the top. The view lays out new text only
    // when the program is idle, so the scrolling waits until then.
    CallAfter([this, top] {
        const wxPoint where = m_lyricsText->PositionToCoords(top);
        if (where == wxDefaultPosition)
            return;
        m_lyricsText->SetScrollPos(
            wxVERTICAL, m_lyricsText->GetScrollPos(wxVERTICAL) + where.y);
    });
}

void VersellaFrameCode::PaintTableRow(int row, const wxColour& colour)
{
    if (row < 0 || row >= m_grid->GetNumberRows())
        return;
    m_grid->SetCellBackgroundColour(row, 1, colour);
}

void VersellaFrameCode::PaintViewRow(int row, const wxColour& colour)
{
    if (row < 0 || static_cast<size_t>(row) >= m_lyricsPos.size())
        return;
    const LyricsRange& range = m_lyricsPos[row];
    if (range.end > range.start)
        m_lyricsText->SetStyle(range.start, range.end,
                               wxTextAttr(wxNullColour, colour));
}
