/*
 * Turns callback calls into text, so a test compares strings instead of library structs. A test
 * hands a Reports to registerReports; the callbacks cast their context back to it and append one
 * line per call, on whatever thread calls them. The test thread blocks in waitFor or waitForCount
 * until the expected text is there, then reads copies of the list. The waits look at all lines
 * since the last clear, so clear belongs before the action whose reports are to be counted.
 */
#pragma once

#include "platform/pcoip/pcoip_client.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// What the PCoIP library reported to a test, each report as a short line, with waits on them; and the callbacks that
// write them (their context is the Reports).
namespace platform::pcoip::testsupport {

// Lines stay in arrival order until clear. The mutex member makes the object neither copyable nor
// movable, which suits its use by address as a callback context.
class Reports {
public:
    void add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        changed_.notify_all();
    }
    [[nodiscard]] std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        // Returns a copy, so the caller can walk it without the lock while callbacks go on adding.
        return lines_;
    }
    [[nodiscard]] std::vector<std::string> starting(const std::string &prefix) const {
        std::vector<std::string> out;
        for (const auto &l : lines()) {
            // rfind with position 0 matches only at the start of the line, so "state 1" also picks
            // up "state 10 0".
            if (l.rfind(prefix, 0) == 0) {
                out.push_back(l);
            }
        }
        return out;
    }
    bool waitFor(const std::string &line, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping, so a line that came before the call counts as
        // well. False means the limit ran out without an exact match.
        return changed_.wait_for(
            lock, limit, [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
    }
    bool
    waitForCount(const std::string &prefix, std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            // Counted afresh over the whole list at each wake-up; n = 0 is met at once.
            std::size_t c = 0;
            for (const auto &l : lines_) {
                c += l.rfind(prefix, 0) == 0 ? 1 : 0;
            }
            return c >= n;
        });
    }

    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

    // Counts onRefresh calls without taking the lock. clear leaves it as it is, so compare
    // differences when it spans several steps.
    std::atomic<int> refreshes{0};

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// "state <state> <cause>"
inline void onState(PCoIPClientConnectState state, ePCOIP_DISCONNECT_CAUSE cause, PCoIPAuth, void *context) {
    static_cast<Reports *>(context)->add("state " + std::to_string(state) + " " + std::to_string(cause));
}

// "topology <count> <x>,<y>,<w>x<h>,r<rotation> ..."
inline void onTopology(uint32_t count, const sPCOIP_CLIENT_DISPLAY_TOPOLOGY *d, void *context) {
    std::string line = "topology " + std::to_string(count);
    // A null array still gives a line, with the count alone. One head of 1920x1080 at the origin,
    // unrotated, gives "topology 1 0,0,1920x1080,r0".
    for (uint32_t i = 0; d != nullptr && i < count; ++i) {
        line += " " + std::to_string(d[i].x) + "," + std::to_string(d[i].y) + "," + std::to_string(d[i].w) + "x" +
                std::to_string(d[i].h) + ",r" + std::to_string(d[i].rotation);
    }
    static_cast<Reports *>(context)->add(line);
}

// "keyboard <locks valid> <locks>"
inline void onKeyboard(const sPCOIP_CLIENT_KBD_STATE_DATA *state, void *context) {
    static_cast<Reports *>(context)->add(
        "keyboard " + std::to_string(state->locks_is_valid) + " " + std::to_string(state->locks));
}

// "shape <type> <w>x<h> hot <x>,<y> depths <and>/<xor> bytes <n> sum <sum>", "visible <0|1>", "position <x>,<y>"
inline void onCursor(PCoIPClientCursorUpdate update, uPCOIP_CLIENT_CURSOR_UPDATE_DATA data, void *context) {
    // |update| tells which union member holds the data: shape and position are pointers, visible
    // is a plain value. Reading another member than the one announced would be invalid.
    auto *reports = static_cast<Reports *>(context);
    if (update == PCOIP_CURSOR_UPDATE_SHAPE) {
        const sPCOIP_CLIENT_CURSOR_SHAPE *s = data.shape;
        // A plain sum lets a test check the image bytes in a short line: 1, 2, 3 give 6. It
        // doesn't notice reordered bytes.
        unsigned sum = 0;
        for (uint32_t i = 0; i < s->data_size; ++i) {
            sum += s->data[i];
        }
        reports->add(
            "shape " + std::to_string(s->type) + " " + std::to_string(s->width) + "x" + std::to_string(s->height) +
            " hot " + std::to_string(s->hot_x) + "," + std::to_string(s->hot_y) + " depths " +
            std::to_string(s->and_depth) + "/" + std::to_string(s->xor_depth) + " bytes " +
            std::to_string(s->data_size) + " sum " + std::to_string(sum));
    } else if (update == PCOIP_CURSOR_UPDATE_VISIBILITY) {
        reports->add("visible " + std::to_string(data.visible));
    } else {
        reports->add("position " + std::to_string(data.position->x) + "," + std::to_string(data.position->y));
    }
}

// "refresh <display> <x>,<y> <w>x<h>"
inline void onRefresh(int32_t display, int32_t x, int32_t y, int32_t w, int32_t h, void *context) {
    auto *reports = static_cast<Reports *>(context);
    // Raised before the line is added, so a test woken by a refresh line finds that refresh
    // already in the counter.
    ++reports->refreshes;
    reports->add(
        "refresh " + std::to_string(display) + " " + std::to_string(x) + "," + std::to_string(y) + " " +
        std::to_string(w) + "x" + std::to_string(h));
}

// Registers every callback above on |reports|.
inline bool registerReports(Reports &reports) {
    // Stops at the first registration that fails and returns false, leaving the earlier ones in
    // place. The callbacks get the address of |reports|, so it has to outlive any call the library
    // can still make.
    return pcoip_client_connection_state_callback_register(onState, &reports) == PCOIP_SUCCESS &&
           pcoip_client_display_topology_callback_register(onTopology, &reports) == PCOIP_SUCCESS &&
           pcoip_client_keyboard_state_callback_register(onKeyboard, &reports) == PCOIP_SUCCESS &&
           pcoip_client_cursor_callback_register(onCursor, &reports) == PCOIP_SUCCESS;
}

// Writes |text| into a record's text field, cut to leave its terminating zero.
inline void copyText(char *field, std::size_t size, const std::string &text) {
    // Zeroing the whole field first supplies the terminator and clears old text behind a shorter
    // one. |size| must be at least 1; with 4, "abcdef" becomes "abc" and a zero.
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

} // namespace platform::pcoip::testsupport
