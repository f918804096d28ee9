#pragma once

#include "platform/ui/PdfDocument.h"
#include "platform/ui/PrintInfo.h"

#include <functional>
#include <memory>

namespace platform::ui {

// Printing a PDF document: every page on its own sheet, drawn scaled to fit the printable area and centred as the
// settings ask; no rotation. Main thread only.
class PrintOperation {
public:
    enum class Result { printed, cancelled, failed };
    // Stands in for the print dialog (tests): gets each operation and answers how it ended.
    using Responder = std::function<Result(PrintOperation &)>;

    PrintOperation(
        std::shared_ptr<PdfDocument> document, PrintInfo printInfo, PdfDocument::ScalingMode scaling, bool autoRotate);

    [[nodiscard]] const std::shared_ptr<PdfDocument> &document() const { return document_; }
    [[nodiscard]] const PrintInfo &printInfo() const { return printInfo_; }
    [[nodiscard]] PdfDocument::ScalingMode scalingMode() const { return scaling_; }
    [[nodiscard]] bool autoRotate() const { return autoRotate_; }

    // Runs the job modally: through the installed responder, else the back end's print dialog. Returns when the
    // dialog closed and the job, if any, was handed to the print system.
    Result runOperation();

    // Process-wide; null removes it.
    static void setResponder(Responder responder);

    // Where page |index| of the document goes on a printable area of |area| points: the scale and the offset
    // of its top-left corner.
    struct Placement {
        double scale = 1;
        double x = 0;
        double y = 0;
    };
    [[nodiscard]] Placement placement(int index, Size area) const;

private:
    std::shared_ptr<PdfDocument> document_;
    PrintInfo printInfo_;
    PdfDocument::ScalingMode scaling_;
    bool autoRotate_;
};

} // namespace platform::ui
