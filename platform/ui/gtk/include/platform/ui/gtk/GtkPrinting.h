#pragma once

namespace platform::ui {
class PrintOperation;
}

namespace platform::ui::gtk {

// Prints a PDF operation through GtkPrintOperation: full page, the margins of its print info, each page drawn by
// poppler on its own sheet, placed as PrintOperation::placement() says. With |withDialog| the print dialog runs
// modally; without it the job goes at once to the printer its print info's settings name (GtkPrintSettings keys:
// "printer", "output-uri", "output-file-format", ...). Returns 0 printed, 1 cancelled, 2 failed. Main thread only.
int runPrintOperation(PrintOperation &operation, bool withDialog);

} // namespace platform::ui::gtk
