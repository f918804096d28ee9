/*
 * Opens PDF files through poppler-glib and gives their page count, page sizes and drawing. The
 * library is loaded at run time, and its functions are reached through a table of pointers that is
 * filled once. open() returns a document only when that table is complete, which the other methods
 * rely on when they use it unchecked. Pages are fetched for each call and released at its end.
 */
#include "platform/ui/PdfDocument.h"

#include "platform/ui/PrintOperation.h"

#include <poppler.h>

#include <type_traits>

#include <dlfcn.h>

namespace platform::ui {

namespace {

// poppler-glib and what it brings (poppler, NSS, OpenJPEG...) are loaded on the first PDF, not at the program's
// start: their some 6,000 symbol relocations are a good part of what the loader does before main() otherwise, and
// most runs print nothing.
struct PopplerLibrary {
    decltype(&poppler_document_new_from_file) documentNewFromFile = nullptr;
    decltype(&poppler_document_get_n_pages) documentGetNPages = nullptr;
    decltype(&poppler_document_get_page) documentGetPage = nullptr;
    decltype(&poppler_page_get_size) pageGetSize = nullptr;
    decltype(&poppler_page_render_for_printing) pageRenderForPrinting = nullptr;

    // Null when the library or one of its functions is missing.
    static const PopplerLibrary *get() {
        // The static runs its initialiser once, even with several threads calling, and keeps the
        // outcome: a failed load stays null for the rest of the run and is not tried again.
        static const PopplerLibrary *library = []() -> const PopplerLibrary * {
            // The handle is not closed after a successful load, as the pointers in the table stay
            // in use until the program ends.
            void *handle = ::dlopen(QUORVEL_POPPLER_GLIB_LIBRARY, RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                return nullptr;
            }
            static PopplerLibrary loaded;
            bool complete = true;
            auto bind = [&](auto &function, const char *name) {
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
                // One missing symbol makes the whole table unusable, so callers need not test
                // single pointers.
                complete = complete && function != nullptr;
            };
            bind(loaded.documentNewFromFile, "poppler_document_new_from_file");
            bind(loaded.documentGetNPages, "poppler_document_get_n_pages");
            bind(loaded.documentGetPage, "poppler_document_get_page");
            bind(loaded.pageGetSize, "poppler_page_get_size");
            bind(loaded.pageRenderForPrinting, "poppler_page_render_for_printing");
            return complete ? &loaded : nullptr;
        }();
        return library;
    }
};

} // namespace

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
    // g_filename_to_uri accepts only absolute paths, and poppler takes a URI, not a path. The
    // returned string is owned here and has to be freed on each way out below.
    gchar *uri = g_filename_to_uri(std::filesystem::absolute(url, ec).c_str(), nullptr, nullptr);
    if (uri == nullptr) {
        return nullptr;
    }
    const PopplerLibrary *poppler = PopplerLibrary::get();
    if (poppler == nullptr) {
        g_free(uri);
        return nullptr;
    }
    GError *error = nullptr;
    PopplerDocument *document = poppler->documentNewFromFile(uri, nullptr, &error);
    g_free(uri);
    if (document == nullptr) {
        g_clear_error(&error);
        return nullptr;
    }
    auto opened = std::make_unique<Poppler>();
    opened->document = document;
    return std::shared_ptr<PdfDocument>(new PdfDocument(std::move(opened)));
}

PdfDocument::PdfDocument(std::unique_ptr<Poppler> poppler) : poppler_(std::move(poppler)) {}

// Defined here, where Poppler is a complete type, as unique_ptr needs that to delete it;
// ~Poppler() then drops the document reference.
PdfDocument::~PdfDocument() = default;

int PdfDocument::pageCount() const {
    return PopplerLibrary::get()->documentGetNPages(poppler_->document);
}

Size PdfDocument::pageSize(int index) const {
    // Pages count from 0; an index out of range gives a default Size and does not reach poppler,
    // which would return no page for it.
    if (index < 0 || index >= pageCount()) {
        return {};
    }
    const PopplerLibrary *poppler = PopplerLibrary::get();
    PopplerPage *page = poppler->documentGetPage(poppler_->document, index);
    double width = 0;
    double height = 0;
    poppler->pageGetSize(page, &width, &height);
    g_object_unref(page);
    return {width, height};
}

void PdfDocument::drawPage(int index, _cairo *cairo) const {
    if (index < 0 || index >= pageCount()) {
        return;
    }
    const PopplerLibrary *poppler = PopplerLibrary::get();
    PopplerPage *page = poppler->documentGetPage(poppler_->document, index);
    // Draws with the context's current transform, so position and scale must be set on it
    // beforehand.
    poppler->pageRenderForPrinting(page, cairo);
    g_object_unref(page);
}

std::shared_ptr<PrintOperation>
PdfDocument::printOperation(const PrintInfo &printInfo, ScalingMode scaling, bool autoRotate) {
    return std::make_shared<PrintOperation>(shared_from_this(), printInfo, scaling, autoRotate);
}

} // namespace platform::ui
