#pragma once

#include "NeutralTarnikViewer.h"

namespace viewer::testsupport {

// The viewer as the application sees it, answering every requirement neutrally (success, false, none, empty);
// tests derive from it and override what they watch. Main thread only.
class FakeTarnikViewer : public NeutralTarnikViewer<TarnikViewer> {};

} // namespace viewer::testsupport
