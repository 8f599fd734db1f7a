/*
 * main.cpp - the editor's entry point.
 *
 * The toolkit's application macro provides main() and registers the
 * factory that creates the application object; this is the program's only
 * static initialiser.
 */
#include "VersellaApp.h"

wxIMPLEMENT_APP(VersellaApp);
