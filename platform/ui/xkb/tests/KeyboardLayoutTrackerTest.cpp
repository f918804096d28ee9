/*
 * Checks how a Wayland keyboard's keymap and modifiers become the id of the selected layout.
 * Keymap text compiled with xkbcommon is written to an in-memory file and handed to a tracker by
 * descriptor and size, and the outcome is read back through selected(). The bounds test gives each
 * case a fresh tracker, while the group test leads one tracker through steps that depend on those
 * before. The last test maps layout names to ids without any keymap.
 */
#include "KeyboardLayoutTracker.h"

#include <wayland-client-protocol.h>
#include <xkbcommon/xkbcommon.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using namespace platform::ui::xkb;

constexpr const char *british = "com.apple.keylayout.British";
constexpr const char *german = "com.apple.keylayout.German";
constexpr const char *us = "com.apple.keylayout.US";
constexpr std::uint32_t xkbText = WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1;

// A keymap's text as a compositor sends it, compiled from xkeyboard-config's rules (no NUL at its end).
std::string keymapText(const char *layouts, const char *variants = "") {
    // The flag keeps the XKB_DEFAULT_* environment variables out of the names, so the machine's
    // own settings cannot change the keymap.
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
        xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES), xkb_context_unref);
    const xkb_rule_names names{"evdev", "pc105", layouts, variants, ""};
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS), xkb_keymap_unref);
    if (keymap == nullptr) {
        ADD_FAILURE() << "no keymap for " << layouts;
        return {};
    }
    // xkbcommon hands over a malloc'd string, hence std::free. The return below copies it up to
    // its NUL, so the result's size() does not count one.
    std::unique_ptr<char, decltype(&std::free)> text(
        xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1), std::free);
    return text.get();
}

// The file a keymap comes in: |bytes|, then zeros up to |fileSize| when that is larger.
class KeymapFile {
public:
    explicit KeymapFile(const std::string &bytes, std::size_t fileSize = 0)
        : fd_(::memfd_create("keymap", MFD_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // ftruncate only ever lengthens the file here; the default of 0 leaves it exactly as long
        // as the bytes written.
        if (fileSize > bytes.size()) {
            EXPECT_EQ(::ftruncate(fd_, static_cast<off_t>(fileSize)), 0);
        }
    }
    ~KeymapFile() { ::close(fd_); }
    // The object owns its descriptor, and a copy would close the same one twice.
    KeymapFile(const KeymapFile &) = delete;
    KeymapFile &operator=(const KeymapFile &) = delete;

    [[nodiscard]] int fd() const { return fd_; }

private:
    int fd_;
};

// The tracker starts with nothing selected, so std::nullopt means that this keymap was refused,
// not that an older layout was cleared.
std::optional<std::string>
selectedAfterKeymap(std::uint32_t format, const std::string &bytes, std::size_t fileSize, std::uint32_t size) {
    KeyboardLayoutTracker tracker;
    KeymapFile file(bytes, fileSize);
    (void)tracker.takeKeymap(format, file.fd(), size);
    return tracker.selected();
}

TEST(KeyboardLayoutTracker, TakesTheKeymapOnlyWithinItsBounds) {
    const std::string text = keymapText("gb,de");
    ASSERT_FALSE(text.empty());
    // The padding below fills the last page: with pages of 4096 bytes, a text of 10000 gains 2288
    // newlines and ends at 12288, three full pages. A text already ending on a boundary would gain
    // one more page.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Whitespace after the keymap up to a page's end: with no NUL, only the advertised size ends the text, and a
    // size past the file's end would read into a page that is not there.
    const std::string pageFull = text + std::string(page - text.size() % page, '\n');
    const auto size = [](const std::string &bytes) { return static_cast<std::uint32_t>(bytes.size()); };
    const std::uint32_t ceiling = KeyboardLayoutTracker::maxKeymapSize;
    const std::string garbage = "xkb_keymap { xkb_symbols \"x\" { key <AE01> {";
    struct Case {
        const char *name;
        std::uint32_t format;
        std::string bytes;
        // Length to stretch the file to with zeros; 0 keeps it as long as the bytes. The size
        // after it is what the tracker is told, which may disagree with the file.
        std::size_t fileSize;
        std::uint32_t size;
        std::optional<std::string> want;
    };
    // No modifiers are sent, so an accepted "gb,de" keymap selects its first layout, British. The
    // 15 in the fourth case is the NUL plus the 14 characters after it. The ceiling itself is
    // still accepted, and one byte more is refused.
    const Case cases[] = {
        {"ended by its NUL", xkbText, text + '\0', 0, size(text) + 1, british},
        {"without a NUL", xkbText, text, 0, size(text), british},
        {"without a NUL, up to a page's end", xkbText, pageFull, 0, size(pageFull), british},
        {"bytes after its NUL", xkbText, text + '\0' + "not a keymap {", 0, size(text) + 15, british},
        {"at the ceiling", xkbText, text + '\0', ceiling, ceiling, british},
        {"past the ceiling", xkbText, text + '\0', ceiling + 1U, ceiling + 1U, std::nullopt},
        {"a size past the file's end",
         xkbText,
         pageFull,
         0,
         size(pageFull) + static_cast<std::uint32_t>(page),
         std::nullopt},
        {"a size of nothing", xkbText, text + '\0', 0, 0, std::nullopt},
        {"no keymap format", WL_KEYBOARD_KEYMAP_FORMAT_NO_KEYMAP, text + '\0', 0, size(text) + 1, std::nullopt},
        {"an unknown format", 7, text + '\0', 0, size(text) + 1, std::nullopt},
        {"text that does not compile", xkbText, garbage, 0, size(garbage), std::nullopt},
        {"a size that cuts the text short", xkbText, text, 0, size(text) / 2, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(selectedAfterKeymap(c.format, c.bytes, c.fileSize, c.size), c.want);
    }
}

TEST(KeyboardLayoutTracker, FollowsTheGroupOfTheModifiersAndEachNewKeymap) {
    KeyboardLayoutTracker tracker;
    // Modifiers may come before any keymap; their group then picks the keymap's layout.
    EXPECT_FALSE(tracker.takeModifiers(0, 0, 0, 1));
    EXPECT_EQ(tracker.selected(), std::nullopt);
    // Variants pair with layouts by position, so only "de" gets nodeadkeys. Groups count from 0,
    // and the group 1 sent earlier therefore selects German as soon as the keymap arrives.
    const std::string threeLayouts = keymapText("gb,de,us", ",nodeadkeys,");
    KeymapFile first(threeLayouts);
    EXPECT_TRUE(tracker.takeKeymap(xkbText, first.fd(), static_cast<std::uint32_t>(threeLayouts.size())));
    EXPECT_EQ(tracker.selected(), german);

    struct Step {
        std::uint32_t locked;
        std::uint32_t group;
        const char *want;
        bool changed;
    };
    // Order matters, since each expected notice compares a step with the layout left by the one
    // before, starting from German. Group 3 of three layouts wraps to 3 % 3 = 0, British. The last
    // step leaves group 1 for the keymap that follows.
    const Step steps[] = {
        {0, 0, british, true},
        {0x2, 0, british, false}, // Caps Lock: the same layout, no notice
        {0, 2, us, true},
        {0, 3, british, true}, // past the last layout: wrapped round
        {0, 1, german, true},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.group);
        EXPECT_EQ(tracker.takeModifiers(0, 0, step.locked, step.group), step.changed);
        EXPECT_EQ(tracker.selected(), step.want);
    }

    // A new keymap keeps the last group until the compositor's next modifiers.
    const std::string oneLayout = keymapText("us");
    KeymapFile second(oneLayout);
    // The remembered group 1 is past the end of a keymap with one layout and wraps to 0, so the
    // selection moves from German to US.
    EXPECT_TRUE(tracker.takeKeymap(xkbText, second.fd(), static_cast<std::uint32_t>(oneLayout.size())));
    EXPECT_EQ(tracker.selected(), us);
    // One that is refused leaves no layout at all: the last one is no longer the compositor's.
    KeymapFile broken("xkb_keymap {");
    // The 12 is the length of the broken text. The result is true although the keymap is refused,
    // because it reports a changed selection, here from US to none.
    EXPECT_TRUE(tracker.takeKeymap(xkbText, broken.fd(), 12));
    EXPECT_EQ(tracker.selected(), std::nullopt);
}

TEST(KeyboardLayoutTracker, NamesLayoutsAsTheX11SourceDoes) {
    struct Case {
        const char *name;
        const char *want;
    };
    // Variants of the British, German and US layouts share one id, while others keep theirs, as in
    // "fr.bepo". The country counts too: Swiss German becomes "ch", not German. Matching is
    // case-sensitive, and a name that is not recognised follows the prefix unchanged.
    const Case cases[] = {
        {"English (UK)", british},
        {"English (UK, extended, Windows)", british},
        {"German", german},
        {"German (no dead keys)", german},
        {"English (US)", us},
        {"English (Dvorak)", us},
        {"French", "org.freedesktop.xkb.fr"},
        {"French (BEPO)", "org.freedesktop.xkb.fr.bepo"},
        {"German (Switzerland)", "org.freedesktop.xkb.ch"},
        {"english (uk)", "org.freedesktop.xkb.english (uk)"},
        {"", "org.freedesktop.xkb."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inputSourceIdForLayoutName(c.name), c.want);
    }
}

} // namespace
