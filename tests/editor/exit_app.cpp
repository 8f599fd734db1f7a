/*
 * exit_app.cpp - the editor as a program of its own that chooses
 * File > Exit as soon as its event loop runs, so that a test can watch the
 * whole road from start-up to the end of the process and its exit code.
 */
#include "VersellaApp.h"

#include <wx/frame.h>

class ExitingApp : public VersellaApp
{
public:
    bool OnInit() override
    {
        if (!VersellaApp::OnInit())
            return false;
        CallAfter([this] {
            if (wxFrame* frame = dynamic_cast<wxFrame*>(GetTopWindow()))
                frame->ProcessCommand(wxID_EXIT);
        });
        return true;
    }
};

wxIMPLEMENT_APP(ExitingApp);
