#pragma once

#include <cairo-pdf.h>

#include <filesystem>
#include <string>
#include <vector>

namespace viewer::testsupport {

// Writes a PDF of A4 pages, one line of text on each (cairo's PDF surface). Without |drawText| each page holds a
// bar instead: text reaches fontconfig, whose caches outlive the test (a leak to the sanitizer).
inline void
writePdf(const std::filesystem::path &path, const std::vector<std::string> &pageTexts, bool drawText = true) {
    cairo_surface_t *surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
    cairo_t *cr = cairo_create(surface);
    for (const auto &text : pageTexts) {
        if (!drawText) {
            cairo_rectangle(cr, 72, 72, 10.0 * static_cast<double>(text.size()), 24);
            cairo_fill(cr);
            cairo_show_page(cr);
            continue;
        }
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 24);
        cairo_move_to(cr, 72, 120);
        cairo_show_text(cr, text.c_str());
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

} // namespace viewer::testsupport
