#pragma once

#include "platform/ui/Geometry.h"

#include <filesystem>
#include <memory>

struct _cairo;

namespace platform::ui {

class PrintOperation;
struct PrintInfo;

// A PDF file opened for drawing and printing (poppler). Main thread only.
class PdfDocument : public std::enable_shared_from_this<PdfDocument> {
public:
    enum class ScalingMode { pageScaleNone, pageScaleToFit };

    // None when the file cannot be read as PDF.
    [[nodiscard]] static std::shared_ptr<PdfDocument> open(const std::filesystem::path &url);
    ~PdfDocument();
    PdfDocument(const PdfDocument &) = delete;
    PdfDocument &operator=(const PdfDocument &) = delete;

    [[nodiscard]] int pageCount() const;
    // In points; a zero size for an index outside the document.
    [[nodiscard]] Size pageSize(int index) const;
    // Draws page |index| at its own size in points onto |cairo| (a cairo_t).
    void drawPage(int index, _cairo *cairo) const;

    // A print operation for this document with a copy of |printInfo|.
    [[nodiscard]] std::shared_ptr<PrintOperation>
    printOperation(const PrintInfo &printInfo, ScalingMode scaling, bool autoRotate);

private:
    struct Poppler;
    explicit PdfDocument(std::unique_ptr<Poppler> poppler);
    std::unique_ptr<Poppler> poppler_;
};

} // namespace platform::ui
