#include "PageTabOut.h"

#include "platform/core/CallbackGuard.h"

namespace platform::web::webkit {

namespace {

using platform::core::guardCallback;

bool isTab(guint keyval) {
    return keyval == GDK_KEY_Tab || keyval == GDK_KEY_ISO_Left_Tab || keyval == GDK_KEY_KP_Tab;
}

GdkEvent *currentEvent(GtkEventControllerKey *keys) {
    return gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(keys));
}

} // namespace

PageTabOut::PageTabOut(GtkWidget *view) : view_(view) {
    keepKeyBindingsOutOfFocus();
    // Ahead of WebKit's own handler, which hands the key to the page.
    viewKeys_ = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(viewKeys_, GTK_PHASE_CAPTURE);
    g_signal_connect(
        viewKeys_,
        "key-pressed",
        G_CALLBACK(+[](GtkEventControllerKey *keys, guint keyval, guint, GdkModifierType, gpointer self) -> gboolean {
            guardCallback("The GTK key-press handler of a web view's Tab", [&] {
                if (isTab(keyval)) {
                    static_cast<PageTabOut *>(self)->tabGivenToPage(currentEvent(keys));
                }
            });
            return FALSE;
        }),
        this);
    gtk_widget_add_controller(view_, viewKeys_);
    viewFocus_ = gtk_event_controller_focus_new();
    g_signal_connect(
        viewFocus_,
        "leave",
        G_CALLBACK(+[](GtkEventControllerFocus *, gpointer self) {
            guardCallback("The GTK focus-leave handler of a web view", [self] {
                static_cast<PageTabOut *>(self)->focusLeftPage();
            });
        }),
        this);
    gtk_widget_add_controller(view_, viewFocus_);
    rootHandler_ = g_signal_connect(
        view_,
        "notify::root",
        G_CALLBACK(+[](GObject *, GParamSpec *, gpointer self) {
            guardCallback(
                "The GTK root handler of a web view", [self] { static_cast<PageTabOut *>(self)->rootChanged(); });
        }),
        this);
    rootChanged();
}

PageTabOut::~PageTabOut() {
    leaveRoot();
    g_signal_handler_disconnect(view_, rootHandler_);
    gtk_widget_remove_controller(view_, viewKeys_);
    gtk_widget_remove_controller(view_, viewFocus_);
    forgetTab();
}

void PageTabOut::keepKeyBindingsOutOfFocus() const {
    // WebKit only forwards key events to it, which needs no focus.
    for (GtkWidget *child = gtk_widget_get_first_child(view_); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_TEXT_VIEW(child)) {
            gtk_widget_set_focusable(child, FALSE);
        }
    }
}

void PageTabOut::rootChanged() {
    auto *root = reinterpret_cast<GtkWidget *>(gtk_widget_get_root(view_));
    if (root == root_) {
        return;
    }
    forgetTab();
    leaveRoot();
    keepKeyBindingsOutOfFocus();
    if (root == nullptr) {
        return;
    }
    root_ = root;
    g_object_add_weak_pointer(G_OBJECT(root_), reinterpret_cast<gpointer *>(&root_));
    // Before the widget that has the focus now sees the key.
    rootKeys_ = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(rootKeys_, GTK_PHASE_CAPTURE);
    g_signal_connect(
        rootKeys_,
        "key-pressed",
        G_CALLBACK(+[](GtkEventControllerKey *keys, guint, guint, GdkModifierType, gpointer self) -> gboolean {
            return guardCallback("The GTK key-press handler of a web view's window", FALSE, [&] {
                return static_cast<PageTabOut *>(self)->takesHandedBackTab(currentEvent(keys)) ? TRUE : FALSE;
            });
        }),
        this);
    gtk_widget_add_controller(root_, rootKeys_);
    // A click moves the focus the pointer's way: a Tab given to the page before it is no longer the one that moves it.
    rootPointer_ = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(rootPointer_, GTK_PHASE_CAPTURE);
    g_signal_connect(
        rootPointer_,
        "event",
        G_CALLBACK(+[](GtkEventControllerLegacy *, GdkEvent *event, gpointer self) -> gboolean {
            guardCallback("The GTK pointer handler of a web view's window", [&] {
                if (gdk_event_get_event_type(event) == GDK_BUTTON_PRESS) {
                    static_cast<PageTabOut *>(self)->forgetTab();
                }
            });
            return FALSE;
        }),
        this);
    gtk_widget_add_controller(root_, rootPointer_);
}

void PageTabOut::leaveRoot() {
    if (root_ != nullptr) {
        gtk_widget_remove_controller(root_, rootKeys_);
        gtk_widget_remove_controller(root_, rootPointer_);
        g_object_remove_weak_pointer(G_OBJECT(root_), reinterpret_cast<gpointer *>(&root_));
        root_ = nullptr;
    }
    rootKeys_ = nullptr;
    rootPointer_ = nullptr;
}

void PageTabOut::tabGivenToPage(GdkEvent *event) {
    forgetTab();
    if (event != nullptr) {
        pendingTab_ = gdk_event_ref(event);
    }
}

void PageTabOut::focusLeftPage() {
    // The focus left while the page had a Tab: the page moved it (a click forgets the Tab first). Where it went is
    // not the root's focus yet at this point.
    if (pendingTab_ == nullptr) {
        return;
    }
    pageMovedFocus_ = true;
    // The user moved the focus with the keyboard: GTK's focus ring shows, as after a Tab of its own.
    if (root_ != nullptr && GTK_IS_WINDOW(root_)) {
        gtk_window_set_focus_visible(GTK_WINDOW(root_), TRUE);
    }
}

bool PageTabOut::takesHandedBackTab(GdkEvent *event) {
    if (pendingTab_ == nullptr || event != pendingTab_) {
        return false;
    }
    // The page has acted on it already when it moved the focus out; WebKit's answer can come after later keys.
    const bool handedBack = pageMovedFocus_;
    forgetTab();
    return handedBack;
}

void PageTabOut::forgetTab() {
    if (pendingTab_ != nullptr) {
        gdk_event_unref(pendingTab_);
        pendingTab_ = nullptr;
    }
    pageMovedFocus_ = false;
}

} // namespace platform::web::webkit
