// The fakes other modules' tests take from viewer/tests/support compile on their own and against each other.
#include "support/FakeProtocolAdapterFactory.h"
#include "support/FakeStreamingView.h"
#include "support/FakeTarnikViewer.h"
#include "support/FakeTarnikViewerDelegate.h"
#include "support/FakeViewerManager.h"
#include "support/FakeViewerWindows.h"
#include "support/ScriptedAVPlugin.h"
#include "support/SimulatorViewerSession.h"
