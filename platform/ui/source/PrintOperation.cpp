/*
 * Runs a print job and works out where a page lies on the paper. An installed responder answers in
 * place of the backend; otherwise the backend's number is turned into a result, with anything but
 * 0 and 1 counting as failed.
 */
#include "platform/ui/PrintOperation.h"

#include "platform/ui/Application.h"
#include "platform/ui/Backend.h"

#include <algorithm>
#include <mutex>

namespace platform::ui {

namespace {

PrintOperation::Responder &printResponder() {
    static PrintOperation::Responder installed;
    return installed;
}

} // namespace

PrintInfo &PrintInfo::shared() {
    static PrintInfo info;
    return info;
}

PrintOperation::PrintOperation(
    std::shared_ptr<PdfDocument> document, PrintInfo printInfo, PdfDocument::ScalingMode scaling, bool autoRotate)
    : document_(std::move(document)), printInfo_(std::move(printInfo)), scaling_(scaling), autoRotate_(autoRotate) {}

void PrintOperation::setResponder(Responder installed) {
    printResponder() = std::move(installed);
}

PrintOperation::Result PrintOperation::runOperation() {
    if (printResponder()) {
        return printResponder()(*this);
    }
    int answer = Application::shared().backend().runPrintOperation(*this);
    return answer == 0 ? Result::printed : answer == 1 ? Result::cancelled : Result::failed;
}

PrintOperation::Placement PrintOperation::placement(int index, Size area) const {
    Size page = document_->pageSize(index);
    Placement placed;
    if (page.width <= 0 || page.height <= 0) {
        return placed;
    }
    using Pagination = PrintInfo::Pagination;
    // One axis set to fit is not enough: unless the scaling mode asks for it, both must be.
    bool fit = scaling_ == PdfDocument::ScalingMode::pageScaleToFit ||
               (printInfo_.horizontalPagination == Pagination::fit && printInfo_.verticalPagination == Pagination::fit);
    if (fit) {
        // The smaller ratio keeps the whole page inside: 600 by 800 on an area of 300 by 600 gives
        // min(0.5, 0.75) = 0.5, so 300 by 400, centred at x 0 and y 100.
        placed.scale = std::min(area.width / page.width, area.height / page.height);
    }
    double width = page.width * placed.scale;
    double height = page.height * placed.scale;
    // A page larger than the area gets a negative offset when centred, so it overhangs both sides
    // equally.
    placed.x = printInfo_.horizontallyCentered ? (area.width - width) / 2 : 0;
    placed.y = printInfo_.verticallyCentered ? (area.height - height) / 2 : 0;
    return placed;
}

} // namespace platform::ui
