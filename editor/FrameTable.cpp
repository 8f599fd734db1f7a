/*
 * FrameTable.cpp - editing the lyrics table and checking it: the row that
 * is kept empty at the end, the pop-up menu of row commands, clearing the
 * table, and verification with its preview of the lyric lines.
 */
#include "VersellaFrameCode.h"

#include "TextBytes.h"
#include "VersellaApp.h"

#include <wx/choicdlg.h>
#include <wx/gdicmn.h>
#include <wx/grid.h>
#include <wx/mediactrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{

// The whole text is a decimal number with "." as its point. The C
// library's conversion would also take hexadecimal numbers, infinities and
// NaN, which are no offsets, so only the characters of a decimal number
// may appear.
bool ParseDecimal(const wxString& text, double& value)
{
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != wxString::npos)
        return false;
    // (ToCDouble reads in the C locale whatever the user's locale, needs
    // the whole text and fails on a range error.)
    return text.ToCDouble(&value) && std::isfinite(value);
}

// The largest time a time cell can hold: the largest count of hundredths
// whose stamp still parses into a signed 32-bit number of milliseconds.
const int64_t LargestStampCs = INT32_MAX / 10;

// The preview is never smaller than its dialog's own minimum, nor than the
// size the settings start from. Below that height GTK cannot fit the
// scroll bar of a list of one to three lines, which the dialog's minimum
// allows, and prints a critical warning at every preview.
wxSize SmallestPreviewSize(const wxSize& dialogMinimum)
{
    wxSize smallest = dialogMinimum;
    smallest.IncTo(wxSize(320, 240));
    return smallest;
}

// The window's rectangle no larger than the work area and moved inside it
// where it sticks out; an empty work area changes nothing.
wxRect PlaceInWorkArea(wxRect window, const wxRect& workArea)
{
    if (workArea.IsEmpty())
        return window;
    window.width = std::min(window.width, workArea.width);
    window.height = std::min(window.height, workArea.height);
    window.x = std::max(workArea.x,
                        std::min(window.x, workArea.GetRight() + 1 - window.width));
    window.y = std::max(workArea.y,
                        std::min(window.y, workArea.GetBottom() + 1 - window.height));
    return window;
}

} // namespace

// ------------------------------------------------------------ cell changes

void VersellaFrameCode::OnGridCellChange(wxGridEvent& event)
{
    // A stamp may have been typed, or one removed.
    ForgetCueScan();
    // Without a track the new value stays in its cell, but the table is
    // neither grown nor marked modified.
    if (!RequireTrack())
        return;

    // Keep an empty row last, unless the program is appending one itself.
    KeepEmptyLastRow(event.GetRow());
    m_modified = true;
    event.Skip();
}

// ---------------------------------------------------------- pop-up menu

void VersellaFrameCode::OnGridCellRightClick(wxGridEvent& event)
{
    wxMenu menu;
    menu.Append(ID_INSERTROW, "Insert row (above this row)",
                "Insert a row above this row");
    menu.Append(ID_DELETEROW, "Delete row", "Delete this row");
    menu.AppendSeparator();
    menu.Append(ID_CLEARSTAMPS, "Clear time-stamps to end of table",
                "Delete all time-stamps starting with this row");
    menu.Append(ID_ADDOFFSET, "Add an offset to next time-stamps",
                "Add an offset to all time-stamps starting with this row");

    // The menu's choices come to the main window as commands; route them
    // once for the window's life.
    if (!m_popupRouted)
    {
        Connect(ID_INSERTROW, wxEVT_MENU,
                wxCommandEventHandler(VersellaFrameCode::OnInsertRow));
        Connect(ID_DELETEROW, wxEVT_MENU,
                wxCommandEventHandler(VersellaFrameCode::OnDeleteRow));
        Connect(ID_CLEARSTAMPS, wxEVT_MENU,
                wxCommandEventHandler(VersellaFrameCode::OnClearTimestamps));
        Connect(ID_ADDOFFSET, wxEVT_MENU,
                wxCommandEventHandler(VersellaFrameCode::OnAddOffset));
        m_popupRouted = true;
    }

    m_popupRow = event.GetRow();
    // The last row is never deleted.
    if (m_popupRow >= m_grid->GetNumberRows() - 1)
        menu.Enable(ID_DELETEROW, false);

    // At the mouse position; returns when the menu has closed.
    PopupMenu(&menu);
}

void VersellaFrameCode::OnInsertRow(wxCommandEvent& WXUNUSED(event))
{
    if (!RequireTrack())
        return;
    // The clicked row and all below it move down one place.
    const int row = wxMax(0, wxMin(m_popupRow, m_grid->GetNumberRows()));
    m_grid->InsertRows(row, 1);
    ForgetCueScan();
    m_grid->Refresh();
    m_modified = true;
}

void VersellaFrameCode::OnDeleteRow(wxCommandEvent& WXUNUSED(event))
{
    if (!RequireTrack())
        return;
    if (m_popupRow >= 0 && m_popupRow < m_grid->GetNumberRows() - 1)
    {
        m_grid->DeleteRows(m_popupRow, 1);
        ForgetCueScan();
        m_modified = true;
    }
    m_grid->Refresh();
}

void VersellaFrameCode::OnClearTimestamps(wxCommandEvent& WXUNUSED(event))
{
    if (!RequireTrack())
        return;
    for (int row = wxMax(0, m_popupRow); row < m_grid->GetNumberRows(); ++row)
        m_grid->SetCellValue(row, 0, wxEmptyString);
    ForgetCueScan();
    m_grid->Refresh();
    m_modified = true;
}

bool VersellaFrameCode::ParseTimeOffset(const wxString& entry, int& offsetMs)
{
    wxString text = Trimmed(entry);
    bool negative = false;
    if (text.StartsWith("-"))
    {
        negative = true;
        text = Trimmed(text.substr(1));
    }

    // Seconds, else minutes and seconds as a stamp writes them. Worked out
    // in 64 bits, so that an entry too large for 32 bits is refused rather
    // than wrapped round.
    int64_t ms = 0;
    double seconds = 0.0;
    int32_t stampMs = 0;
    if (ParseDecimal(text, seconds))
    {
        const double product = std::trunc(seconds * 1000.0);
        if (!(product >= INT32_MIN && product <= INT32_MAX))
            return false;
        ms = static_cast<int64_t>(product);
    }
    else if (ParseTimeCell(text, stampMs))
        ms = stampMs;
    else
        return false;

    if (negative)
        ms = -ms;
    if (ms < INT32_MIN || ms > INT32_MAX)
        return false;
    offsetMs = static_cast<int>(ms);
    return true;
}

bool VersellaFrameCode::ShiftStamp(const wxString& cell, int offsetMs,
                                   wxString& shifted)
{
    // The cell exactly as stored: a cell with a leading blank is no stamp.
    int32_t stampMs = 0;
    if (!ParseTimeCell(cell, stampMs))
        return false;

    // Held between 0 and the largest time a cell can hold, so that no sum
    // wraps round and every result is a valid stamp again.
    int64_t sum = static_cast<int64_t>(stampMs) + offsetMs;
    if (sum < 0)
        sum = 0;
    const int64_t cs = wxMin((sum + 5) / 10, LargestStampCs);
    FormatTime(static_cast<int>(cs), shifted);
    return true;
}

void VersellaFrameCode::OnAddOffset(wxCommandEvent& WXUNUSED(event))
{
    if (!RequireTrack())
        return;

    wxTextEntryDialog dialog(
        this,
        "Enter the time (in seconds) to add to all time-stamps starting with\n"
        "the current row. Use a negative number to remove time.",
        "Add a time offset", wxEmptyString, wxOK | wxCANCEL | wxCENTRE);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxString entry = dialog.GetValue();
    if (Trimmed(entry).empty())
        return;

    int offsetMs = 0;
    if (!ParseTimeOffset(entry, offsetMs))
    {
        wxMessageBox("Invalid time offset (must be in seconds)", "Error",
                     wxOK | wxICON_ERROR, this);
        return;
    }

    for (int row = wxMax(0, m_popupRow); row < m_grid->GetNumberRows(); ++row)
    {
        wxString shifted;
        if (ShiftStamp(m_grid->GetCellValue(row, 0), offsetMs, shifted))
            m_grid->SetCellValue(row, 0, shifted);
    }
    ForgetCueScan();
    m_grid->Refresh();
    m_modified = true;
}

// ------------------------------------------------------- clearing the table

void VersellaFrameCode::OnClearTable(wxCommandEvent& WXUNUSED(event))
{
    ShowTable();

    // Playback stops whatever the answer; the stop event puts the
    // transport row into its stopped state.
    m_playing = false;
    m_mediaCtrl->Stop();

    const int answer = wxMessageBox(
        "This operation erases the entire table.\nContinue?",
        "Unsaved changes", wxYES_NO | wxICON_QUESTION, this);
    if (answer != wxYES)
        return;

    CommitCellEdit();
    EmptyTable();
    m_modified = true;
}

// ------------------------------------------------------------ verification

void VersellaFrameCode::OnVerify(wxCommandEvent& WXUNUSED(event))
{
    CommitCellEdit();
    ShowTable();

    int32_t previousMs = -1;
    wxArrayString lines;
    wxString line;
    for (int row = 0; row < m_grid->GetNumberRows(); ++row)
    {
        const wxString time = Trimmed(m_grid->GetCellValue(row, 0));
        const wxString cell = m_grid->GetCellValue(row, 1);
        const wxString text = TrimmedEnd(cell);
        if (time.empty() && text.empty())
            continue;

        wxString problem;
        int column = 0;
        int32_t ms = 0;
        if (text.empty())
        {
            problem = "No text/lyrics for time-stamp [" + time +
                      "].\n. Remove row or enter text.";
            column = 1;
        }
        else if (time.empty())
            problem = "No time-stamp for the row with lyrics \"" + text +
                      "\"\n. Remove row or enter a time-stamp.";
        else if (!ParseTimeCell(time, ms))
            problem = "The time-stamp [" + time +
                      "] is invalid.\nPlease use the format mm:ss.dd where "
                      "\"mm\" is the number of minutes, \"ss\" the number of "
                      "seconds and \"dd\" the hundreths of a second.";
        else if (ms <= previousMs)
            problem = "The time-stamps are not in sorted order.\n";

        if (!problem.empty())
        {
            m_grid->SetGridCursor(row, column);
            m_grid->MakeCellVisible(row, 0);
            // The table draws its cursor only while it has the keyboard;
            // without it the user would see no cell marked.
            m_grid->SetFocus();
            wxMessageBox(problem, "Error", wxOK | wxICON_ERROR, this);
            return;
        }
        previousMs = ms;

        bool startsLine = false;
        wxString piece;
        // The cell as it is: its white space at the end tells the rule
        // of a blank before the next row.
        if (!ParseRowText(cell, startsLine, piece))
            continue;
        if (startsLine)
        {
            if (!line.empty())
                lines.Add(line);
            line.clear();
        }
        AppendRowText(line, piece);
    }
    if (!line.empty())
        lines.Add(line);

    wxSingleChoiceDialog preview(
        this, "Verification completed successfully. No errors were found.",
        "Lyrics preview", lines, nullptr, wxCHOICEDLG_STYLE);
    // A dimension of -1 takes the dialog's own best size; any other is
    // raised to the preview's smallest size.
    const wxSize smallest = SmallestPreviewSize(preview.GetMinSize());
    preview.SetMinSize(smallest);
    wxSize size = g_app->m_previewSize;
    if (size.x != -1)
        size.x = std::max(size.x, smallest.x);
    if (size.y != -1)
        size.y = std::max(size.y, smallest.y);
    preview.SetSize(-1, -1, size.x, size.y, wxSIZE_AUTO);
    // A size stored on a larger screen, or beside a monitor that is gone,
    // would put the buttons out of reach: the preview is cut to the work
    // area, as the main window is, and lies inside it.
    const wxRect placed =
        PlaceInWorkArea(preview.GetRect(), wxGetClientDisplayRect());
    if (placed != preview.GetRect())
        preview.SetSize(placed);
    preview.ShowModal();
    g_app->m_previewSize = preview.GetSize();
}
