// The print job: the cancel dialog and the printer's abort procedure.
#pragma once

#include <string>

#include "platform/window.h"
#include "platform/wintypes.h"

class medit;

// Whether the cancel dialog was used: the job stops before its next page.
int print_user_abort();
namespace print_job_test {
void set_user_abort(int value);
}  // namespace print_job_test

// The cancel dialog: the job's title and the page being printed; any command cancels.
class printDlg : public TDialog {
public:
    printDlg(TWindowsObject* parent, const char* name, const char* title);
    ~printDlg() override;
    void SetupWindow() override;
    void WMCommand(TMessage& msg) override;
    const char* GetClassName() override { return "printDlg"; }

    TStatic* title_text;
    TStatic* page_text;
    char* title;
};

// The printer's abort procedure: handles the program's waiting messages without waiting for
// more, then answers 1 to go on or 0 when the user cancelled.
BOOL CHECKABORT(HDC dc, short code);

// 1 while a job runs.
int print_job_running();

// The PDF file proposed for a text printed to a file: beside the text, its name with ".pdf" in
// place of the last extension (a leading '.' starts none: ".bashrc" gives ".bashrc.pdf"); an
// unnamed text gives "oxe.pdf" in working_dir. A relative file name is taken in working_dir.
std::string pdf_name_for(const char* file_name, const std::string& working_dir);
