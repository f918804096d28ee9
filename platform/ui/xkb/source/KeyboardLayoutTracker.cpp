#include "KeyboardLayoutTracker.h"

#include "platform/logging/LoggingSystem.h"
#include "platform/ui/xkb/XkbKeyboardInputSource.h"

#include <wayland-client-protocol.h>
#include <xkbcommon/xkbcommon.h>
#include <xkbcommon/xkbregistry.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>

#include <sys/mman.h>
#include <sys/stat.h>

namespace platform::ui::xkb {

namespace {

// xkeyboard-config's layout descriptions, which are the layout names of the keymaps compiled from its rules,
// with the identifier of each layout and variant. Read once: the registry is some hundred KiB of XML.
const std::map<std::string, std::string, std::less<>> &registryIds() {
    static const std::map<std::string, std::string, std::less<>> ids = [] {
        std::map<std::string, std::string, std::less<>> found;
        rxkb_context *registry = rxkb_context_new(RXKB_CONTEXT_LOAD_EXOTIC_RULES);
        if (registry == nullptr) {
            return found;
        }
        if (rxkb_context_parse_default_ruleset(registry)) {
            for (rxkb_layout *layout = rxkb_layout_first(registry); layout != nullptr;
                 layout = rxkb_layout_next(layout)) {
                const char *description = rxkb_layout_get_description(layout);
                const char *name = rxkb_layout_get_name(layout);
                const char *variant = rxkb_layout_get_variant(layout);
                // The base rules come first: where an exotic layout repeats a description, the base one stays.
                if (description != nullptr && name != nullptr) {
                    found.emplace(description, inputSourceIdForLayout(name, variant != nullptr ? variant : ""));
                }
            }
        } else {
            logging::LoggingSystem::defaultLogger().warning(
                "The keyboard layout registry could not be read; layouts are named as the keymap names them");
        }
        rxkb_context_unref(registry);
        return found;
    }();
    return ids;
}

void refuseKeymap(const std::string &why) {
    logging::LoggingSystem::defaultLogger().warning("The compositor's keymap was refused: " + why);
}

class MappedFile {
public:
    MappedFile(int fd, std::size_t size) : size_(size), data_(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0)) {}
    ~MappedFile() {
        if (data_ != MAP_FAILED) {
            ::munmap(data_, size_);
        }
    }
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    [[nodiscard]] const char *data() const { return data_ != MAP_FAILED ? static_cast<const char *>(data_) : nullptr; }

private:
    std::size_t size_;
    void *data_;
};

// The keymap a compositor sent, compiled; null, and logged, when it is refused.
xkb_keymap *compileKeymap(xkb_context *context, std::uint32_t format, int fd, std::uint32_t size) {
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        refuseKeymap("format " + std::to_string(format) + " is not XKB text");
        return nullptr;
    }
    if (size == 0 || size > KeyboardLayoutTracker::maxKeymapSize) {
        refuseKeymap("a size of " + std::to_string(size) + " bytes");
        return nullptr;
    }
    // Reading a mapping past the end of its file would end the program.
    struct stat file {};
    if (::fstat(fd, &file) != 0 || file.st_size < static_cast<off_t>(size)) {
        refuseKeymap("its file is shorter than its size of " + std::to_string(size) + " bytes");
        return nullptr;
    }
    MappedFile mapped(fd, size);
    if (mapped.data() == nullptr) {
        refuseKeymap(std::string("it could not be mapped: ") + std::strerror(errno));
        return nullptr;
    }
    // The text ends at its NUL, or at the end of the mapping when the compositor sent none.
    xkb_keymap *keymap = xkb_keymap_new_from_buffer(
        context, mapped.data(), ::strnlen(mapped.data(), size), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) {
        refuseKeymap("its text does not compile");
    }
    return keymap;
}

} // namespace

void KeyboardLayoutTracker::ContextFree::operator()(xkb_context *context) const {
    xkb_context_unref(context);
}

void KeyboardLayoutTracker::KeymapFree::operator()(xkb_keymap *keymap) const {
    xkb_keymap_unref(keymap);
}

void KeyboardLayoutTracker::StateFree::operator()(xkb_state *state) const {
    xkb_state_unref(state);
}

// A keymap from a compositor is whole: no include is ever looked up, nor any name from the environment.
KeyboardLayoutTracker::KeyboardLayoutTracker()
    : context_(xkb_context_new(
          static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES))) {}

KeyboardLayoutTracker::~KeyboardLayoutTracker() = default;

bool KeyboardLayoutTracker::takeKeymap(std::uint32_t format, int fd, std::uint32_t size) {
    state_.reset();
    layoutIds_.clear();
    keymap_.reset(context_ != nullptr ? compileKeymap(context_.get(), format, fd, size) : nullptr);
    if (keymap_ != nullptr) {
        state_.reset(xkb_state_new(keymap_.get()));
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts(keymap_.get());
        for (xkb_layout_index_t index = 0; index < layouts; ++index) {
            const char *name = xkb_keymap_layout_get_name(keymap_.get(), index);
            layoutIds_.push_back(
                name != nullptr ? inputSourceIdForLayoutName(name)
                                : "org.freedesktop.xkb.group" + std::to_string(index + 1));
        }
    }
    return reselect();
}

bool KeyboardLayoutTracker::takeModifiers(
    std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
    modifiers_ = {depressed, latched, locked, group};
    return reselect();
}

bool KeyboardLayoutTracker::reselect() {
    std::optional<std::string> selected;
    if (state_ != nullptr) {
        // The compositor's group is the effective one; as the locked layout it comes out as itself, wrapped into
        // the keymap's layouts as the keymap says when it is out of their range.
        xkb_state_update_mask(state_.get(), modifiers_[0], modifiers_[1], modifiers_[2], 0, 0, modifiers_[3]);
        const xkb_layout_index_t layout = xkb_state_serialize_layout(state_.get(), XKB_STATE_LAYOUT_EFFECTIVE);
        if (layout < layoutIds_.size()) {
            selected = layoutIds_[layout];
        }
    }
    if (selected == selected_) {
        return false;
    }
    selected_ = std::move(selected);
    return true;
}

std::string inputSourceIdForLayoutName(std::string_view name) {
    const auto &ids = registryIds();
    auto found = ids.find(name);
    if (found != ids.end()) {
        return found->second;
    }
    return "org.freedesktop.xkb." + std::string(name);
}

} // namespace platform::ui::xkb
