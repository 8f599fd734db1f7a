/*
 * TableTestSupport.cpp - working the lyrics table as a user does.
 */
#include "TableTestSupport.h"

#include <wx/button.h>
#include <wx/grid.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include <dlfcn.h>

#include <functional>

namespace
{

// The two calls of GTK that a click into a pop-up menu makes. They are
// looked up in the toolkit's GTK, which the process has loaded already, so
// that the tests need no GTK headers of their own.
void CloseGtkMenu(void* menuShell)
{
    using Deactivate = void (*)(void*);
    // The static pointer is looked up once per process and reused by later calls; RTLD_DEFAULT
    // searches every object the process has already loaded.
    static const auto deactivate = reinterpret_cast<Deactivate>(
        dlsym(RTLD_DEFAULT, "gtk_menu_shell_deactivate"));
    // On failure ASSERT_NE returns from this void function, so a null pointer is never called.
    ASSERT_NE(deactivate, nullptr);
    deactivate(menuShell);
}

void ClickGtkMenuItem(void* menuShell, void* menuItem)
{
    // Closes the menu first, then activates the item.
    using ActivateItem = void (*)(void*, void*, int);
    static const auto activateItem = reinterpret_cast<ActivateItem>(
        dlsym(RTLD_DEFAULT, "gtk_menu_shell_activate_item"));
    ASSERT_NE(activateItem, nullptr);
    // The last argument is GTK's force-deactivate flag, set here.
    activateItem(menuShell, menuItem, 1);
}

// Walks the window tree depth first, in child order, so nested labels come in the order they
// appear; a line break goes only between labels, never before the first.
void CollectStaticTexts(wxWindow* window, wxString& text)
{
    for (wxWindow* child : window->GetChildren())
    {
        if (wxStaticText* label = dynamic_cast<wxStaticText*>(child))
        {
            if (!text.empty())
                text += "\n";
            text += label->GetLabel();
        }
        CollectStaticTexts(child, text);
    }
}

// Depth first: each child is tested before its own children are searched, and the first match
// wins; nullptr when no window of type T exists below window.
template <class T>
T* FindChildOfType(wxWindow* window)
{
    for (wxWindow* child : window->GetChildren())
    {
        if (T* found = dynamic_cast<T*>(child))
            return found;
        if (T* found = FindChildOfType<T>(child))
            return found;
    }
    return nullptr;
}

bool HasButton(wxWindow* dialog, int id)
{
    // FindWindow also searches descendants; a window with that id that is not a wxButton counts as
    // no button.
    return dynamic_cast<wxButton*>(dialog->FindWindow(id)) != nullptr;
}

} // namespace

void SetTable(wxGrid* grid, const TableRows& rows)
{
    // ClearGrid empties the cells but keeps the rows, so the count is fixed next. For example, 5
    // rows and 2 wanted deletes rows 0 to 2, and both remaining rows are rewritten below. Empty
    // rows leave no rows at all.
    grid->ClearGrid();
    const int wanted = static_cast<int>(rows.size());
    if (grid->GetNumberRows() > wanted)
        grid->DeleteRows(0, grid->GetNumberRows() - wanted);
    else if (grid->GetNumberRows() < wanted)
        grid->AppendRows(wanted - grid->GetNumberRows());
    for (int row = 0; row < wanted; ++row)
    {
        grid->SetCellValue(row, 0, wxString::FromUTF8(rows[row].first));
        grid->SetCellValue(row, 1, wxString::FromUTF8(rows[row].second));
    }
}

TableRows TableOf(wxGrid* grid)
{
    TableRows rows;
    // Every grid row is returned, including trailing empty rows.
    for (int row = 0; row < grid->GetNumberRows(); ++row)
        rows.emplace_back(grid->GetCellValue(row, 0).utf8_string(),
                          grid->GetCellValue(row, 1).utf8_string());
    return rows;
}

void StartTypingIntoCell(wxGrid* grid, int row, int col, const wxString& text)
{
    // The cursor must be on the cell first, because EnableCellEditControl opens the editor at the
    // cursor.
    grid->SetGridCursor(row, col);
    grid->EnableCellEditControl();
    ASSERT_TRUE(grid->IsCellEditControlShown());
    // GetCellEditor hands out a counted reference, and DecRef returns it; the control itself stays
    // with the grid while the editor is shown.
    wxGridCellEditor* editor = grid->GetCellEditor(row, col);
    wxTextCtrl* control = dynamic_cast<wxTextCtrl*>(editor->GetControl());
    editor->DecRef();
    ASSERT_NE(control, nullptr);
    // Only the editor's text changes here; the cell keeps its old value until the edit ends.
    control->SetValue(text);
}

void TypeIntoCell(wxGrid* grid, int row, int col, const wxString& text)
{
    StartTypingIntoCell(grid, row, col, text);
    // What Enter does in the cell editor.
    grid->DisableCellEditControl();
}

void ChooseMenuItem(wxWindow* frame, int id)
{
    // The command goes straight to the frame's handlers, so whether the menu item is enabled is
    // never checked.
    wxCommandEvent choice(wxEVT_MENU, id);
    choice.SetEventObject(frame);
    frame->ProcessWindowEvent(choice);
}

void RightClickAndChoose(wxWindow* frame, wxGrid* grid, int row, int choice,
                         PopupSeen* seen)
{
    bool opened = false;
    std::function<void(wxMenuEvent&)> onOpen = [&](wxMenuEvent& event) {
        event.Skip();
        wxMenu* menu = event.GetMenu();
        // Only the first pop-up open is handled, and menu bar opens are ignored; Skip above leaves
        // other open handlers running.
        if (opened || menu == nullptr || !event.IsPopup())
            return;
        opened = true;

        bool choiceEnabled = false;
        if (seen)
            seen->shown = true;
        for (wxMenuItem* item : menu->GetMenuItems())
        {
            if (item->GetId() == choice)
                choiceEnabled = item->IsEnabled();
            if (seen)
                seen->items.push_back({ item->IsSeparator() ? wxID_SEPARATOR
                                                            : item->GetId(),
                                        item->GetItemLabel(), item->GetHelp(),
                                        item->IsEnabled() });
        }
        // A missing or disabled choice becomes wxID_NONE, so the deferred call below still closes
        // the menu.
        if (choice != wxID_NONE && !choiceEnabled)
        {
            ADD_FAILURE() << "the pop-up menu offers no enabled item " << choice;
            choice = wxID_NONE;
        }

        // Once the menu is up, click the item (or close the menu).
        frame->CallAfter([menu, choice]() {
            // choice is captured by value after the reset above.
            if (choice == wxID_NONE)
                CloseGtkMenu(menu->m_menu);
            else
                ClickGtkMenuItem(menu->m_menu,
                                 menu->FindItem(choice)->GetMenuItem());
        });
    };

    // The handler is bound only around this one right click, so menus opened later are not
    // touched.
    frame->Bind(wxEVT_MENU_OPEN, onOpen);
    // Column 1 is the text cell.
    wxGridEvent click(grid->GetId(), wxEVT_GRID_CELL_RIGHT_CLICK, grid, row, 1);
    grid->GetEventHandler()->ProcessEvent(click);
    frame->Unbind(wxEVT_MENU_OPEN, onOpen);
    EXPECT_TRUE(opened) << "no pop-up menu appeared";
}

wxString DialogMessage(wxWindow* dialog)
{
    wxString text;
    CollectStaticTexts(dialog, text);
    return text;
}

TextEntryAnswer::TextEntryAnswer(const wxString& entry, int button,
                                 TextEntrySeen* seen)
    : m_entry(entry), m_button(button), m_seen(seen)
{
}

int TextEntryAnswer::OnInvoked(wxTextEntryDialog* dialog) const
{
    // Without seen, the answer is given and nothing is recorded.
    if (m_seen)
    {
        m_seen->shown = true;
        m_seen->message = DialogMessage(dialog);
        m_seen->caption = dialog->GetTitle();
        m_seen->initialValue = dialog->GetValue();
        m_seen->hasOk = HasButton(dialog, wxID_OK);
        m_seen->hasCancel = HasButton(dialog, wxID_CANCEL);
        m_seen->parent = dialog->GetParent();
    }
    // The entry is put into the dialog before the button is returned, so the code that showed the
    // dialog reads it as typed text.
    dialog->SetValue(m_entry);
    return m_button;
}

PreviewAnswer::PreviewAnswer(PreviewSeen* seen, int button,
                             const wxSize& newSize, bool onScreen)
    : m_seen(seen), m_button(button), m_newSize(newSize), m_onScreen(onScreen)
{
}

int PreviewAnswer::OnInvoked(wxSingleChoiceDialog* dialog) const
{
    if (m_seen)
    {
        m_seen->shown = true;
        m_seen->message = DialogMessage(dialog);
        m_seen->caption = dialog->GetTitle();
        // The first list box found depth first is taken as the preview's list.
        if (wxListBox* list = FindChildOfType<wxListBox>(dialog))
        {
            for (const wxString& line : list->GetStrings())
                m_seen->lines.push_back(line.utf8_string());
        }
        else
            ADD_FAILURE() << "the lyrics preview has no list";
        // Read before any resize below, so these are the sizes as the dialog opened.
        m_seen->size = dialog->GetSize();
        m_seen->minSize = dialog->GetMinSize();
        m_seen->resizable = dialog->HasFlag(wxRESIZE_BORDER);
        m_seen->hasOk = HasButton(dialog, wxID_OK);
        m_seen->hasCancel = HasButton(dialog, wxID_CANCEL);
        m_seen->parent = dialog->GetParent();
    }
    if (m_onScreen)
    {
        dialog->Show();
        // The loop waits at most 100 rounds of 10 ms, about a second; if the dialog is still not
        // on screen, the rectangles are recorded all the same.
        for (int i = 0; i < 100 && !dialog->IsShownOnScreen(); ++i)
        {
            wxYield();
            wxMilliSleep(10);
        }
        // One more yield lets the layout that followed the mapping settle.
        wxYield();
        if (m_seen)
        {
            m_seen->screenRect = dialog->GetScreenRect();
            // Only buttons that exist are recorded, OK before Cancel, so the list may hold fewer
            // than two.
            for (int id : { wxID_OK, wxID_CANCEL })
            {
                if (wxWindow* button = dialog->FindWindow(id))
                    m_seen->buttonRects.push_back(button->GetScreenRect());
            }
        }
        dialog->Hide();
    }
    // The resize comes after everything is recorded and before the button ends the dialog, so the
    // dialog's caller sees the new size.
    if (m_newSize != wxDefaultSize)
        dialog->SetSize(m_newSize);
    return m_button;
}
