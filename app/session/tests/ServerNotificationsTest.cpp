/*
 * Feeds server messages straight into the orchestrator's notification handler and compares the
 * complete list of recorded calls, the complete log and the user-control state with what is
 * expected. A table built by one function describes the messages, each with the facts that must
 * hold beforehand, such as a builder session or a configured certificate logon. One test runs the
 * table with a client manager and expects the listed effects; another runs the same messages
 * without one and expects them all to be dropped. A third follows a successful logon result
 * through three starting states. Calls and log are cleared right before each message, because the
 * comparisons are exact.
 */
#include "support/OrchestratorFixture.h"

namespace {

using namespace app;
using namespace app::testsupport;
namespace dc = platform::datachannel;

// Sets the type and nothing else, so the result as it stands is a message whose member is missing.
// The cases with content start from it and fill the member in.
dc::ServerMessage message(dc::ServerMessageType type) {
    dc::ServerMessage m;
    m.messageType = type;
    return m;
}

dc::AppBlockDeploymentDetail block(std::string name, dc::AppBlockStatus status, std::optional<std::string> error = {}) {
    dc::AppBlockDeploymentDetail detail{std::move(name), status, std::nullopt};
    // The detail's error stays unset unless a text is given, so "failed with an error" and "failed
    // without an error" are truly different inputs.
    if (error) {
        detail.error = dc::Error{std::nullopt, error};
    }
    return detail;
}

// One message with its full outcome. The lists are compared as a whole and in order, so an empty
// list states that nothing was called or logged.
struct NotificationCase {
    const char *name;
    dc::ServerMessage message;
    std::vector<std::string> calls;
    std::vector<std::string> lines; // every record, "<level> <message>"
    // Streaming is the state the test sets before each message, so the default means "unchanged";
    // only the cases that open a logon form override it.
    UserControlState stateAfter = UserControlState::Streaming;
    // Runs before the message is handled and adjusts the fake managers. The default does nothing,
    // which means no builder session and no certificate logon.
    std::function<void(RecordingClientManager &, FakeCertificateManager &)> facts = [](auto &, auto &) {};
};

// The recorded text of a call, arguments included. The last argument is false for the logon
// notices and true for the profile, lifecycle and app block ones.
const std::string kSigningIn = "viewer.showTransitionMessage(true, Signing in..., false)";

// Builds the table afresh on each call, so two tests can share it. The order of the cases does not
// matter, since the loop sets its starting point anew for each.
std::vector<NotificationCase> dispatchCases() {
    using T = dc::ServerMessageType;
    // Start of the line logged on receipt. A case appends the type's lower-case name, for example
    // "logonresult) message". The application and certificate messages are expected without this
    // line.
    const std::string received = "info TarnikViewerOrchestrator received ServerMessage(type: ";
    std::vector<NotificationCase> cases;
    auto add = [&](NotificationCase c) { cases.push_back(std::move(c)); };

    // Every type without its member.
    add(
        {"logon form without its member",
         message(T::RequestDisplayLogonForm),
         {},
         {received + "requestdisplaylogonform) message", "error requestDisplayLogonFormMessage returned empty"}});
    // A logon result without its member is treated as a failed logon whose error is unknown, hence
    // the "nil".
    add(
        {"logon result without its member, no certificate logon",
         message(T::LogonResult),
         {},
         {received + "logonresult) message", "error Error when calling Logon. LogonResult error: nil"}});
    // The same message as before, but certificate logon is configured. That alone switches to the
    // certificate path, where a missing member offers no fallback, so no form is opened.
    add(
        {"logon result without its member, certificate logon configured",
         message(T::LogonResult),
         {},
         {received + "logonresult) message",
          "error Certificate based auth failed, no or unsupported fallback options provided"},
         UserControlState::Streaming,
         [](auto &, auto &certificates) { certificates.configured = true; }});
    // The warning about the missing list is the only line; the usual receipt line is not logged
    // for this type.
    add(
        {"applications added without their member",
         message(T::AddApplications),
         {},
         {"error TarnikViewerOrchestrator received ServerMessage(type: addapplications), but no applications were "
          "found"}});
    add(
        {"applications removed without their member",
         message(T::RemoveApplications),
         {},
         {"error TarnikViewerOrchestrator received ServerMessage(type: removeapplications), but no application ids "
          "were found"}});
    add({"applications cleared without their member", message(T::ClearApplications), {}, {}});
    add(
        {"profile status without its member",
         message(T::NotifyUserProfileLoadStatus),
         {},
         {received + "notifyuserprofileloadstatus) message",
          "error notifyUserProfileLoadStatusMessage returned empty"}});
    add(
        {"lifecycle status without its member",
         message(T::NotifyLifecycleHookStatus),
         {},
         {received + "notifylifecyclehookstatus) message", "error notifyLifecycleHookStatusMessage returned empty"}});
    add(
        {"app block status without its member",
         message(T::NotifyAppBlockStatus),
         {},
         {received + "notifyappblockstatus) message", "error notifyAppBlockStatusMessage returned empty"}});
    // This request is handled without any member. Whether the certificate is sent depends only on
    // certificate logon being configured, as the next case shows by leaving it off.
    add(
        {"certificate request while certificate logon is configured",
         message(T::GetUserLogonCertificate),
         {"certificates.sendCertificate()"},
         {},
         UserControlState::Streaming,
         [](auto &, auto &certificates) { certificates.configured = true; }});
    add(
        {"certificate request without certificate logon",
         message(T::GetUserLogonCertificate),
         {},
         {"error TarnikViewerOrchestrator received ServerMessage(type: getuserlogoncertificate), but no certficate was "
          "initialized"}});
    // A real type without a handler and a message with no type at all end the same way: one
    // receipt line that says "unknown", and no call.
    add({"a type the orchestrator does not handle", message(T::UpdateWindows), {}, {received + "unknown) message"}});
    add({"no type", dc::ServerMessage{}, {}, {received + "unknown) message"}});

    // With their members.
    auto added = message(T::AddApplications);
    added.addApplicationsMessage = dc::AddApplicationsMessage{{dc::Application{"a1", "One", std::nullopt}}};
    add({"applications added", added, {"client.onApplicationsAdded([a1])"}, {}});
    auto addedNone = message(T::AddApplications);
    // The member is present but its list is empty. Unlike a missing member this is no error: the
    // empty list is handed to the client manager.
    addedNone.addApplicationsMessage = dc::AddApplicationsMessage{};
    add({"an empty list of added applications", addedNone, {"client.onApplicationsAdded([])"}, {}});
    auto removed = message(T::RemoveApplications);
    removed.removeApplicationsMessage = dc::RemoveApplicationsMessage{{"a1", "a2"}};
    add({"applications removed", removed, {"client.onApplicationsRemoved([a1,a2])"}, {}});
    auto removedNone = message(T::RemoveApplications);
    removedNone.removeApplicationsMessage = dc::RemoveApplicationsMessage{};
    add({"an empty list of removed applications", removedNone, {"client.onApplicationsRemoved([])"}, {}});
    auto cleared = message(T::ClearApplications);
    // With its member the message reaches the client manager; the case further up, without it,
    // leaves neither a call nor a line.
    cleared.clearApplicationsMessage = dc::ClearApplicationsMessage{};
    add({"applications cleared", cleared, {"client.onApplicationsCleared()"}, {}});

    // The logon form's kinds.
    auto form = [](std::optional<bool> password, bool smartcard, std::optional<std::vector<std::string>> users = {}) {
        auto m = message(T::RequestDisplayLogonForm);
        m.requestDisplayLogonFormMessage = dc::RequestDisplayLogonFormMessage{password, smartcard, std::move(users)};
        return m;
    };
    // What follows the logon window in an ordinary session: the toolbar is switched off, then the
    // transition message appears.
    const std::vector<std::string> formCalls = {"viewer.setAllToolBarItemsEnabled(false)", kSigningIn};
    // Puts the window call in front of the two common ones, because the recorded order is part of
    // the comparison.
    auto withForm = [&](std::string window) {
        std::vector<std::string> all = {std::move(window)};
        all.insert(all.end(), formCalls.begin(), formCalls.end());
        return all;
    };
    // Password is left unset and smart card is false, so no kind is enabled. The form still opens
    // as a password form, and the warning is the only difference from the next case.
    add(
        {"logon form with neither kind",
         form(std::nullopt, false),
         withForm("windows.showLogonWindow(Password, [])"),
         {received + "requestdisplaylogonform) message",
          "warning Received requestDisplayLogonFormMessage with no logon type enabled, using password logon as "
          "default"},
         UserControlState::LoggedOut});
    add(
        {"logon form with password",
         form(true, false),
         withForm("windows.showLogonWindow(Password, [])"),
         {received + "requestdisplaylogonform) message"},
         UserControlState::LoggedOut});
    add(
        {"logon form with smart card",
         form(false, true),
         withForm("windows.showLogonWindow(Smartcard, [])"),
         {received + "requestdisplaylogonform) message"},
         UserControlState::LoggedOut});
    // Both kinds enabled give one combined window, and the user list from the message is passed on
    // to it.
    add(
        {"logon form with both",
         form(true, true, std::vector<std::string>{"u1"}),
         withForm("windows.showLogonWindow(PasswordAndSmartcard, [u1])"),
         {received + "requestdisplaylogonform) message"},
         UserControlState::LoggedOut});
    // In a builder session the text for switching users takes the place of "Signing in...". The
    // window and the toolbar are treated as in other sessions.
    add(
        {"logon form of a builder session",
         form(true, false, std::vector<std::string>{"Admin", "Test"}),
         {"windows.showLogonWindow(Password, [Admin,Test])",
          "viewer.setAllToolBarItemsEnabled(false)",
          "viewer.showTransitionMessage(true, " +
              TranslationLabels::localizedString("SwitchUserTransitionMessage", "SwitchUserTransitionMessage") +
              ", false)"},
         {received + "requestdisplaylogonform) message"},
         UserControlState::LoggedOut,
         [](auto &client, auto &) { client.builder = true; }});

    // Failed logon results.
    auto result = [](bool success, std::optional<std::string> error, std::optional<dc::CertificateAuthFallback> fb) {
        auto m = message(T::LogonResult);
        m.logonResultMessage = dc::LogonResultMessage{success, std::nullopt, fb};
        // The error is filled in only when a text is given, which lets the certificate cases below
        // describe a failure without any error.
        if (error) {
            m.logonResultMessage->error = dc::Error{std::nullopt, error};
        }
        return m;
    };
    // Certificate logon is off, so the failure is logged with its text and the state stays as it
    // was; no new form is opened from here.
    add(
        {"failed logon",
         result(false, "wrong password", std::nullopt),
         {},
         {received + "logonresult) message", "error Error when calling Logon. LogonResult error: wrong password"}});
    // The fallback opens the password form just as a form request would, with an empty user list,
    // and ends in LoggedOut. No error line is written. The builder flag is set to show that the
    // text is still "Signing in..." and not the one for switching users.
    add(
        {"failed certificate logon falling back to the password",
         result(false, std::nullopt, dc::CertificateAuthFallback::Password),
         {"windows.showLogonWindow(Password, [])", "viewer.setAllToolBarItemsEnabled(false)", kSigningIn},
         {received + "logonresult) message"},
         UserControlState::LoggedOut,
         [](auto &client, auto &certificates) {
             certificates.configured = true;
             client.builder = true; // not consulted on this path
         }});
    add(
        {"failed certificate logon without a fallback",
         result(false, std::nullopt, dc::CertificateAuthFallback::NoFallback),
         {},
         {received + "logonresult) message",
          "error Certificate based auth failed, no or unsupported fallback options provided"},
         UserControlState::Streaming,
         [](auto &, auto &certificates) { certificates.configured = true; }});

    // Profile and lifecycle statuses.
    auto profile = [](dc::UserProfileLoadStatus status) {
        auto m = message(T::NotifyUserProfileLoadStatus);
        m.notifyUserProfileLoadStatusMessage = dc::NotifyUserProfileLoadStatusMessage{status};
        return m;
    };
    const std::string profileLine = received + "notifyuserprofileloadstatus) message";
    add(
        {"profile loaded",
         profile(dc::UserProfileLoadStatus::Succeeded),
         {},
         {profileLine, "info TarnikViewerOrchestrator: Handle user profile load success."}});
    // The expected text is looked up by the same key in TranslationLabels, so rewording the label
    // does not break the case.
    add(
        {"profile pending",
         profile(dc::UserProfileLoadStatus::Pending),
         {"viewer.showTransitionMessage(true, " +
          TranslationLabels::localizedString("UserProfilePersistenceSpinnerMessage", "x") + ", true)"},
         {profileLine, "info TarnikViewerOrchestrator: Handle user profile load pending."}});
    // The status is logged as a number, 2 here. The timed-out case takes the same path and differs
    // only in the 3 at the end of its line.
    add(
        {"profile failed",
         profile(dc::UserProfileLoadStatus::Failed),
         {},
         {profileLine, "warning TarnikViewerOrchestrator: Handle user profile load failed with status 2"}});
    add(
        {"profile timed out",
         profile(dc::UserProfileLoadStatus::TimedOut),
         {},
         {profileLine, "warning TarnikViewerOrchestrator: Handle user profile load failed with status 3"}});
    // Pending is used on purpose: in an ordinary session it shows a message, so the empty call
    // list proves that a builder session skips it.
    add(
        {"profile status of a builder session",
         profile(dc::UserProfileLoadStatus::Pending),
         {},
         {profileLine,
          "info TarnikViewerOrchestrator: Skipping NotifyUserProfileLoadStatus message for ImageBuilder and "
          "AppBlockBuilder."},
         UserControlState::Streaming,
         [](auto &client, auto &) { client.builder = true; }});
    auto lifecycle = [](dc::LifecycleHookStatus status) {
        auto m = message(T::NotifyLifecycleHookStatus);
        m.notifyLifecycleHookStatusMessage = dc::NotifyLifecycleHookStatusMessage{status};
        return m;
    };
    const std::string hookLine = received + "notifylifecyclehookstatus) message";
    add(
        {"lifecycle hook pending",
         lifecycle(dc::LifecycleHookStatus::Pending),
         {"viewer.showTransitionMessage(true, " +
          TranslationLabels::localizedString("LifecycleHookSpinnerMessage", "x") + ", true)"},
         {hookLine, "info TarnikViewerOrchestrator: Handle Lifecycle hook load pending."}});
    add(
        {"lifecycle hook done",
         lifecycle(dc::LifecycleHookStatus::Succeeded),
         {},
         {hookLine, "info TarnikViewerOrchestrator: Handle Lifecycle hook load success."}});
    add(
        {"lifecycle hook failed",
         lifecycle(dc::LifecycleHookStatus::Failed),
         {},
         {hookLine, "warning TarnikViewerOrchestrator: Handle Lifecycle hook load failed with status 2"}});
    // Again Pending, the one lifecycle status in this table that shows a message, so the skip is
    // visible.
    add(
        {"lifecycle status of a builder session",
         lifecycle(dc::LifecycleHookStatus::Pending),
         {},
         {hookLine,
          "info TarnikViewerOrchestrator: Skipping NotifyLifecycleHookStatus message for ImageBuilder and "
          "AppBlockBuilder."},
         UserControlState::Streaming,
         [](auto &client, auto &) { client.builder = true; }});

    // App-block statuses: the first detail only.
    auto blocks = [](std::vector<dc::AppBlockDeploymentDetail> details) {
        auto m = message(T::NotifyAppBlockStatus);
        m.notifyAppBlockStatusMessage = dc::NotifyAppBlockStatusMessage{std::move(details)};
        return m;
    };
    const std::string blockLine = received + "notifyappblockstatus) message";
    const std::string title = "Application could not be started";
    // With no details there is no first one to act on, so the message ends in a warning.
    add(
        {"no app block details",
         blocks({}),
         {},
         {blockLine, "warning TarnikViewerOrchestratorL: notifyAppBlockStatus received with empty deploymentDetails"}});
    // Only b1 counts: its Preparing status is shown and logged. The failure of b2 and its text
    // "broken" must appear neither in the calls nor in the log.
    add(
        {"preparing, then a failure that is not the first detail",
         blocks({block("b1", dc::AppBlockStatus::Preparing), block("b2", dc::AppBlockStatus::Failed, "broken")}),
         {"viewer.showTransitionMessage(true, " + TranslationLabels::localizedString("ElasticFleetPreparingApps", "x") +
          ", true)"},
         {blockLine, "info App block status: Preparing"}});
    add(
        {"connecting",
         blocks({block("b1", dc::AppBlockStatus::Connecting)}),
         {"viewer.showTransitionMessage(true, " + TranslationLabels::localizedString("ElasticFleetConnecting", "x") +
          ", true)"},
         {blockLine, "info App block status: Connecting"}});
    add(
        {"failed with an error",
         blocks({block("b1", dc::AppBlockStatus::Failed, "disk full")}),
         {"viewer.showInfoNotification(" + title + ", disk full)"},
         {blockLine,
          "info App block status: Failed",
          "error TarnikViewerOrchestrator: AppBlockDeployment failed with the following error: disk full"}});
    // Without an error text the user gets no notice; the failure is only logged. Compare the case
    // before, where "disk full" is both shown and logged.
    add(
        {"failed without an error",
         blocks({block("b1", dc::AppBlockStatus::Failed)}),
         {},
         {blockLine, "info App block status: Failed", "error TarnikViewerOrchestrator: AppBlockDeployment failed."}});
    // The time-out notice names the affected block, so the "b1" at its end has to match the name
    // used in the two cases below.
    const std::string timeoutNotice = "viewer.showInfoNotification(" + title +
                                      ", Your application took too long to start. Try again.\n\nAffected AppBlock: b1)";
    add(
        {"timed out",
         blocks({block("b1", dc::AppBlockStatus::TimedOut)}),
         {timeoutNotice},
         {blockLine,
          "info App block status: TimedOut",
          "error TarnikViewerOrchestrator: AppBlockDeployment timed out."}});
    // The value 9 has no name, so it is logged as a number, yet it is handled like TimedOut, with
    // the same notice and the same error line.
    add(
        {"a status past the time-out counts as one",
         blocks({block("b1", static_cast<dc::AppBlockStatus>(9))}),
         {timeoutNotice},
         {blockLine, "info App block status: 9", "error TarnikViewerOrchestrator: AppBlockDeployment timed out."}});
    return cases;
}

TEST_F(OrchestratorTest, EveryServerMessageTypeIsDispatchedWithAndWithoutItsMember) {
    startSession(std::nullopt);
    for (const auto &c : dispatchCases()) {
        SCOPED_TRACE(c.name);
        // A new client manager for each case, so a builder flag set by one case cannot reach the
        // next. It writes into the same call log as before.
        auto facts = std::make_shared<RecordingClientManager>(calls);
        // The certificate manager is shared by all rounds and has to be reset by hand, before the
        // case's own facts are applied.
        certificates->configured = false;
        c.facts(*facts, *certificates);
        orchestrator->configure(facts);
        // Returns to Streaming, since a case that opened a logon form leaves the orchestrator in
        // LoggedOut.
        viewer->callBack([](auto &d) { d.onStreamingStarted(); });
        // Cleared after the preparation and directly before the message, so nothing the setup
        // recorded can end up in the exact comparisons.
        calls->clear();
        log->records->clear();

        orchestrator->handleNotificationMessage(c.message);

        EXPECT_EQ(calls->calls(), c.calls);
        EXPECT_EQ(lines(), c.lines);
        EXPECT_EQ(orchestrator->userControlState(), c.stateAfter);
    }
}

// A successful result moves the state only from LoggingIn to Streaming. In LoggedOut and in
// Streaming the same message is merely logged.
TEST_F(OrchestratorTest, ASuccessfulLogonResultEndsALogonOnlyWhileLoggingIn) {
    auto success = message(dc::ServerMessageType::LogonResult);
    success.logonResultMessage = dc::LogonResultMessage{true, std::nullopt, std::nullopt};
    startViewer();
    for (const auto state : {UserControlState::LoggedOut, UserControlState::LoggingIn, UserControlState::Streaming}) {
        SCOPED_TRACE(std::string(description(state)));
        // Streaming is reached by the start callback, LoggedOut by the stop callback. LoggingIn
        // has no callback here: it goes through LoggedOut and then a logon request that the agent
        // accepts.
        if (state == UserControlState::Streaming) {
            viewer->callBack([](auto &d) { d.onStreamingStarted(); });
        } else {
            viewer->callBack([](auto &d) { d.onStreamingStopped(false, false); });
        }
        if (state == UserControlState::LoggingIn) {
            (void)platform::async::syncWait(orchestrator->logonRequestAsync("alice", "pw"));
        }
        // Confirms the starting state; otherwise a round could pass while testing a different
        // state from the one it names.
        ASSERT_EQ(orchestrator->userControlState(), state);
        calls->clear();
        log->records->clear();

        orchestrator->handleNotificationMessage(success);

        if (state == UserControlState::LoggingIn) {
            EXPECT_EQ(orchestrator->userControlState(), UserControlState::Streaming);
            // The reverse of what opening the form did: first the transition message is taken
            // away, then the toolbar is enabled again.
            EXPECT_EQ(
                calls->calls(),
                (std::vector<std::string>{
                    "viewer.showTransitionMessage(false, , false)", "viewer.setAllToolBarItemsEnabled(true)"}));
            EXPECT_TRUE(log->records->contains(Level::info, "LogonResult received successfully"));
        } else {
            EXPECT_EQ(orchestrator->userControlState(), state);
            EXPECT_TRUE(calls->calls().empty());
            EXPECT_TRUE(log->records->contains(
                Level::info, "LogonResult received successfully without having a corresponding logonRequest"));
        }
    }
}

TEST_F(OrchestratorTest, WithoutAClientManagerEveryMessageIsDropped) {
    startSession(std::nullopt);
    orchestrator->configure(nullptr);
    viewer->callBack([](auto &d) { d.onStreamingStarted(); });
    // The cases lend only their messages here. Their expected calls, lines and facts are ignored,
    // because the outcome must be the same for all of them.
    for (const auto &c : dispatchCases()) {
        SCOPED_TRACE(c.name);
        // Certificate logon is on for each message, so the certificate request would have
        // something to send. That it still records no call shows the client manager is checked
        // first.
        certificates->configured = true;
        calls->clear();
        log->records->clear();
        orchestrator->handleNotificationMessage(c.message);
        EXPECT_TRUE(calls->calls().empty());
        // The single critical line stands in for everything else, the receipt line included.
        EXPECT_EQ(
            lines(), std::vector<std::string>{"critical quorvelClientManager is nil in TarnikViewerOrchestrator"});
        EXPECT_EQ(orchestrator->userControlState(), UserControlState::Streaming);
    }
    dc::NotifyUserProfileLoadStatusMessage pending{dc::UserProfileLoadStatus::Pending};
    log->records->clear();
    // Both handlers are also called directly, past the dispatch, to show that each checks for the
    // client manager itself. Hence two critical lines, one per call, although Pending would
    // otherwise show a message.
    orchestrator->notifyUserProfileLoadStatus(pending);
    orchestrator->notifyLifecycleHookStatus({dc::LifecycleHookStatus::Pending});
    EXPECT_EQ(log->records->count(Level::critical, "quorvelClientManager is nil in TarnikViewerOrchestrator"), 2);
    EXPECT_TRUE(calls->calls().empty());
}

} // namespace
