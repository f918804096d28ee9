#pragma once

namespace platform::ui {
class PrintOperation;
}

namespace platform::ui::gtk {

// Prints a PDF operation: full page, the margins of its print info, each page drawn by poppler on its own sheet,
// placed as PrintOperation::placement() says. With |withDialog| a GtkPrintOperation runs the print dialog
// modally; without it the pages go at once, as a print job, to the printer its print info's settings name
// (GtkPrintSettings keys: "printer", "output-uri", "output-file-format", ...), and the call returns when the
// printer's back end has taken the job. Returns 0 printed, 1 cancelled, 2 failed. Main thread only.
int runPrintOperation(PrintOperation &operation, bool withDialog);

} // namespace platform::ui::gtk
