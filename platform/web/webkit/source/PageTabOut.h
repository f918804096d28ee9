#pragma once

#include <gtk/gtk.h>

namespace platform::web::webkit {

// Tab leaves a page for the window's next widget once, as it leaves any of GTK's widgets. WebKitGTK (GTK 4) gets
// this wrong three ways: its text view of key bindings, a child of the web view, stands in GTK's focus chain, so
// the focus that Tab moves past the page's last element lands in it, where every later Tab stays; once the page has
// moved GTK's focus out itself, WebKit hands the Tab the page did not use back to GTK, which moves the focus a
// second time, past the widget after the page; and GTK, which never saw the keys the page took, shows no focus ring
// on the widget the focus came to. Installed on a web view for its engine's life. Main thread only.
class PageTabOut {
public:
    explicit PageTabOut(GtkWidget *view);
    ~PageTabOut();
    PageTabOut(const PageTabOut &) = delete;
    PageTabOut &operator=(const PageTabOut &) = delete;

private:
    void keepKeyBindingsOutOfFocus() const;
    void rootChanged();
    // Takes the two controllers off the window the view was in, if it is still there.
    void leaveRoot();
    void tabGivenToPage(GdkEvent *event);
    void focusLeftPage();
    // Whether the root's key press is the Tab handed back after the page moved the focus out with it: not taken
    // again. The Tab is waited for until the page is given another.
    bool takesHandedBackTab(GdkEvent *event);
    void forgetTab();

    GtkWidget *view_;
    GtkEventController *viewKeys_ = nullptr;
    GtkEventController *viewFocus_ = nullptr;
    gulong rootHandler_ = 0;
    GtkWidget *root_ = nullptr; // weak: the window the view is in, which holds the two controllers below
    GtkEventController *rootKeys_ = nullptr;
    GtkEventController *rootPointer_ = nullptr;
    GdkEvent *pendingTab_ = nullptr; // the last Tab press the page was given, held
    bool pageMovedFocus_ = false;    // the focus left the view since
};

} // namespace platform::web::webkit
