/*
 * TableTestSupport.h - working the lyrics table as a user does: typing
 * into cells through the table's own cell editor, right-clicking a cell and
 * choosing from the pop-up menu, choosing menu commands, and answering the
 * offset dialog and the lyrics preview.
 */
#ifndef VERSELLA_TESTS_TABLETESTSUPPORT_H
#define VERSELLA_TESTS_TABLETESTSUPPORT_H

#include "EditorFixture.h"

#include <wx/choicdlg.h>
#include <wx/textdlg.h>

#include <string>
#include <utility>
#include <vector>

class wxGrid;

// One table row: time cell, text cell.
using TableRow = std::pair<std::string, std::string>;
using TableRows = std::vector<TableRow>;

// Replaces the whole table without raising any event.
void SetTable(wxGrid* grid, const TableRows& rows);
// The table's cells, UTF-8.
TableRows TableOf(wxGrid* grid);

// Opens the cell editor on a cell, types the text into it and presses
// Enter, as far as the table can tell: the table stores the value and
// raises its cell-change event when the value differs.
void TypeIntoCell(wxGrid* grid, int row, int col, const wxString& text);
// Opens the cell editor and types the text, leaving the editor open.
void StartTypingIntoCell(wxGrid* grid, int row, int col, const wxString& text);

// Chooses a menu item of the main window (Edit > Verify and the like).
void ChooseMenuItem(wxWindow* frame, int id);

// What the pop-up menu offered.
struct PopupItemSeen
{
    int id;             // wxID_SEPARATOR for a separator
    wxString label;
    wxString help;
    bool enabled;
};
struct PopupSeen
{
    bool shown = false;
    std::vector<PopupItemSeen> items;
};

// Right-clicks a table cell; when the pop-up menu has opened, notes what it
// offers and clicks the item `choice`, or closes it with nothing chosen
// for wxID_NONE. Returns once the menu has closed and the choice has run.
void RightClickAndChoose(wxWindow* frame, wxGrid* grid, int row, int choice,
                         PopupSeen* seen = nullptr);

// Texts of a dialog's static texts, joined by line breaks: its message.
wxString DialogMessage(wxWindow* dialog);

// What the offset dialog showed.
struct TextEntrySeen
{
    bool shown = false;
    wxString message;
    wxString caption;
    wxString initialValue;
    bool hasOk = false;
    bool hasCancel = false;
    wxWindow* parent = nullptr;
};

// Types the entry into a text entry dialog and closes it with the button.
class TextEntryAnswer
    : public wxExpectModalBase<wxTextEntryDialog, TextEntryAnswer>
{
public:
    TextEntryAnswer(const wxString& entry, int button = wxID_OK,
                    TextEntrySeen* seen = nullptr);

protected:
    int OnInvoked(wxTextEntryDialog* dialog) const override;

private:
    wxString m_entry;
    int m_button;
    TextEntrySeen* m_seen;
};

// What the lyrics preview showed.
struct PreviewSeen
{
    bool shown = false;
    wxString message;
    wxString caption;
    std::vector<std::string> lines;  // UTF-8
    wxSize size;                     // as it opened
    wxSize minSize;                  // the smallest it can be
    // Where it lay on the screen, and its OK and Cancel buttons, when it
    // was really shown (onScreen).
    wxRect screenRect;
    std::vector<wxRect> buttonRects;
    bool resizable = false;
    bool hasOk = false;
    bool hasCancel = false;
    wxWindow* parent = nullptr;
};

// Looks at the lyrics preview, resizes it when newSize is not
// wxDefaultSize (as the user drags its border), and closes it with the
// button. With onScreen the dialog is really shown for a moment first, so
// that GTK lays it out.
class PreviewAnswer
    : public wxExpectModalBase<wxSingleChoiceDialog, PreviewAnswer>
{
public:
    explicit PreviewAnswer(PreviewSeen* seen, int button = wxID_OK,
                           const wxSize& newSize = wxDefaultSize,
                           bool onScreen = false);

protected:
    int OnInvoked(wxSingleChoiceDialog* dialog) const override;

private:
    PreviewSeen* m_seen;
    int m_button;
    wxSize m_newSize;
    bool m_onScreen;
};

#endif // VERSELLA_TESTS_TABLETESTSUPPORT_H
