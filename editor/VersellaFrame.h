/*
 * VersellaFrame.h - the layout of the editor's main window.
 *
 * VersellaFrame builds the menus, the tool bar, the lyrics table, the
 * lyrics view, the transport row and the status bar, and connects their
 * events to virtual handlers that only pass the event on. The working main
 * window, VersellaFrameCode, derives from it and overrides the handlers.
 */
#ifndef VERSELLA_VERSELLAFRAME_H
#define VERSELLA_VERSELLAFRAME_H

#include <wx/frame.h>

class wxBitmapButton;
class wxGrid;
class wxGridEvent;
class wxMenu;
class wxMenuBar;
class wxSlider;
class wxStaticLine;
class wxStatusBar;
class wxTextCtrl;
class wxToolBar;
class wxToolBarToolBase;

// The editor's own identifiers; the usual file and help commands use the
// toolkit's stock identifiers.
enum
{
    ID_IMPORT = 1000,
    ID_EXPORT = 1001,
    ID_CLEARTABLE = 1002,
    ID_VERIFY = 1003,
    ID_VIEWTOOLBAR = 1004,
    ID_STOPWATCH = 1005,
    ID_HIGHLIGHT = 1006,
    ID_LYRICSVIEW = 1007,
    ID_LYRICSFONT = 1008,
    ID_PLAY = 1009,
    ID_PAUSE = 1010,
    ID_SLIDER = 1011,

    ID_MEDIACTRL = 1100,
    ID_TIMER = 1101,

    // the table's pop-up menu
    ID_INSERTROW = 1103,
    ID_DELETEROW = 1104,
    ID_CLEARSTAMPS = 1105,
    ID_ADDOFFSET = 1106,

    // Help > Tips: inside the stock range, but a value without a stock label
    ID_TIPS = 5019
};

class VersellaFrame : public wxFrame
{
public:
    virtual ~VersellaFrame();

protected:
    // Builds the window, not yet shown. A size of -1 lets the toolkit
    // choose that dimension.
    VersellaFrame(const wxString& title, const wxSize& size);

    wxMenuBar* m_menubar;
    wxMenu* m_menuFile;
    wxMenu* m_menuEdit;
    wxMenu* m_menuOptions;
    wxMenu* m_menuHelp;
    wxToolBar* m_toolBar;
    wxToolBarToolBase* m_toolOpen;
    wxToolBarToolBase* m_toolSave;
    wxToolBarToolBase* m_toolImport;
    wxToolBarToolBase* m_toolExport;
    wxGrid* m_grid;
    wxTextCtrl* m_lyricsText;
    wxStaticLine* m_staticLine;
    wxBitmapButton* m_buttonPlay;
    wxBitmapButton* m_buttonPause;
    wxSlider* m_slider;
    wxTextCtrl* m_timeText;
    wxStatusBar* m_statusBar;

    // The handlers; here each one passes its event on.
    virtual void OnCloseWindow(wxCloseEvent& event);
    virtual void OnMenuOpen(wxCommandEvent& event);
    virtual void OnSave(wxCommandEvent& event);
    virtual void OnSaveAs(wxCommandEvent& event);
    virtual void OnCloseTrack(wxCommandEvent& event);
    virtual void OnImport(wxCommandEvent& event);
    virtual void OnExport(wxCommandEvent& event);
    virtual void OnMenuExit(wxCommandEvent& event);
    virtual void OnClearTable(wxCommandEvent& event);
    virtual void OnVerify(wxCommandEvent& event);
    virtual void OnViewToolbar(wxCommandEvent& event);
    virtual void OnStopwatch(wxCommandEvent& event);
    virtual void OnHighlightDuration(wxCommandEvent& event);
    virtual void OnLyricsView(wxCommandEvent& event);
    virtual void OnLyricsFont(wxCommandEvent& event);
    virtual void OnUserGuide(wxCommandEvent& event);
    virtual void OnTips(wxCommandEvent& event);
    virtual void OnAbout(wxCommandEvent& event);
    virtual void OnOpen(wxCommandEvent& event);
    virtual void OnGridCellChange(wxGridEvent& event);
    virtual void OnGridCellRightClick(wxGridEvent& event);
    virtual void OnLyricsDClick(wxMouseEvent& event);
    virtual void OnPlay(wxCommandEvent& event);
    virtual void OnPause(wxCommandEvent& event);
    virtual void OnSliderChanged(wxScrollEvent& event);
    virtual void OnSliderTrack(wxScrollEvent& event);

private:
    void CreateMenus();
    void CreateTools();
    void CreateBody();
    void SetUpGrid();
    // Makes (true) or removes (false) the handlers' connections.
    void ConnectHandlers(bool connect);
};

#endif // VERSELLA_VERSELLAFRAME_H
