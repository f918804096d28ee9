#include "platform/ui/PdfDocument.h"

#include "platform/ui/PrintOperation.h"

#include <poppler.h>

namespace platform::ui {

struct PdfDocument::Poppler {
    PopplerDocument *document = nullptr;
    ~Poppler() {
        if (document != nullptr) {
            g_object_unref(document);
        }
    }
};

std::shared_ptr<PdfDocument> PdfDocument::open(const std::filesystem::path &url) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(url, ec)) {
        return nullptr;
    }
    gchar *uri = g_filename_to_uri(std::filesystem::absolute(url, ec).c_str(), nullptr, nullptr);
    if (uri == nullptr) {
        return nullptr;
    }
    GError *error = nullptr;
    PopplerDocument *document = poppler_document_new_from_file(uri, nullptr, &error);
    g_free(uri);
    if (document == nullptr) {
        g_clear_error(&error);
        return nullptr;
    }
    auto poppler = std::make_unique<Poppler>();
    poppler->document = document;
    return std::shared_ptr<PdfDocument>(new PdfDocument(std::move(poppler)));
}

PdfDocument::PdfDocument(std::unique_ptr<Poppler> poppler) : poppler_(std::move(poppler)) {}

PdfDocument::~PdfDocument() = default;

int PdfDocument::pageCount() const {
    return poppler_document_get_n_pages(poppler_->document);
}

Size PdfDocument::pageSize(int index) const {
    if (index < 0 || index >= pageCount()) {
        return {};
    }
    PopplerPage *page = poppler_document_get_page(poppler_->document, index);
    double width = 0;
    double height = 0;
    poppler_page_get_size(page, &width, &height);
    g_object_unref(page);
    return {width, height};
}

void PdfDocument::drawPage(int index, _cairo *cairo) const {
    if (index < 0 || index >= pageCount()) {
        return;
    }
    PopplerPage *page = poppler_document_get_page(poppler_->document, index);
    poppler_page_render_for_printing(page, cairo);
    g_object_unref(page);
}

std::shared_ptr<PrintOperation>
PdfDocument::printOperation(const PrintInfo &printInfo, ScalingMode scaling, bool autoRotate) {
    return std::make_shared<PrintOperation>(shared_from_this(), printInfo, scaling, autoRotate);
}

} // namespace platform::ui
