#pragma once

// What the end-to-end road checks of the user's input beyond reaching the instance's log: a click, a key and a side
// button on the instance's own picture, and the text fields' key equivalents.

namespace platform::ui {
class TextField;
}

namespace testsupport {
class Simulator;
}

namespace app::e2e {

// Clicks, types a key and presses the mouse's back button on the stream that |area| (the frame surface's
// GtkGLArea*, showing the remote head one to one) shows, and reads each back from the readout the instance draws
// over its picture; the instance's log holds the back button. Saves the picture as e2e-input-on-stream.png.
void checkInputOnTheStream(testsupport::Simulator &sim, void *area);

// Copies and pastes with Super (the key equivalents' Command) between the program's |field|, shown with the
// keyboard's focus in its window, and a field of a window of the test's own; cuts, undoes and redoes there.
void checkKeyEquivalentsBetweenTwoFields(platform::ui::TextField &field);

} // namespace app::e2e
