// The library's devices against the simulator's instance over loopback TLS: smart card, printer and file storage.
#include "DeviceSession.h"

#include "platform/mivo/Filestorage.h"
#include "platform/mivo/Printer.h"
#include "platform/mivo/Smartcard.h"

#include <atomic>
#include <chrono>
#include <map>

namespace {

using namespace devicetest;
using platform::mivo::ClientStatus;
using platform::mivo::FilestorageItem;
using platform::mivo::MivoError;

using Done = std::optional<MivoError>;
using Fetched = std::pair<std::optional<std::string>, std::optional<MivoError>>;

// Counts all entries below |folder|, hidden files and subfolders included, so a leftover partial
// file shows in the number. A folder that does not exist counts as 0, which lets tests ask before
// anything was written there.
std::size_t filesIn(const std::filesystem::path &folder) {
    std::error_code ignored;
    if (!std::filesystem::exists(folder, ignored)) {
        return 0;
    }
    return static_cast<std::size_t>(std::distance(
        std::filesystem::recursive_directory_iterator(folder), std::filesystem::recursive_directory_iterator()));
}

// Walks through one full cycle and checks the statuses the client announces, then the events the
// instance logged. The passing attaching and detaching belong to the sequence, so each request
// accounts for two changes.
TEST(MivoDevices, TheSmartCardFollowsTheInstanceAndAttachesOnRequest) {
    DeviceSession s;
    std::mutex mutex;
    std::vector<ClientStatus> changes;
    auto token = s.client->smartcard().smartcardStatus().observe([&](ClientStatus, ClientStatus now) {
        std::lock_guard lock(mutex);
        changes.push_back(now);
    });
    // Waits for the total of changes since the observer was registered, not for new ones: 1 after
    // the server's announcement, 3 after attaching and attached, 5 after detaching and available.
    auto seen = [&](std::size_t n) {
        return until([&] {
            std::lock_guard lock(mutex);
            return changes.size() >= n;
        });
    };
    // (operation, the server's answer, the status changes seen)
    (void)control("POST", "smartcard", R"({"status": 2})");
    ASSERT_TRUE(seen(1));
    ASSERT_TRUE(s.client->smartcard().attach());
    ASSERT_TRUE(seen(3));
    ASSERT_TRUE(s.client->smartcard().detach());
    ASSERT_TRUE(seen(5));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(
            changes,
            (std::vector<ClientStatus>{
                ClientStatus::available,
                ClientStatus::attaching,
                ClientStatus::attached,
                ClientStatus::detaching,
                ClientStatus::available}));
    }
    const auto events = deviceEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(*events[0].find("event")->ifString(), "smartcardAttach");
    EXPECT_EQ(*events[0].find("attach")->ifInteger(), 1);
    EXPECT_EQ(*events[1].find("attach")->ifInteger(), 0);
    s.client->disconnect();
    ASSERT_TRUE(s.ended());
    EXPECT_EQ(s.client->smartcard().smartcardStatus().value(), ClientStatus::notAvailable);
    EXPECT_FALSE(s.client->smartcard().attach()); // no session: nothing sent
}

// Follows one document from its announcement to the finished file: the handler receives the
// resource id, retrieveFile turns that into a local path, and the file's digest is compared with
// the one the control request reported.
TEST(MivoDevices, APrintedDocumentOf20MiBArrivesByteForByte) {
    DeviceSession s;
    Outcome<std::string> printed;
    s.client->printer().registerFilePrintedHandler(printed.handler());
    const auto job = control("POST", "print", R"({"size": 20971520, "seed": 7})");
    ASSERT_TRUE(printed.wait());
    EXPECT_EQ(printed.get(), *job.find("resourceId")->ifString());

    Outcome<Fetched> fetched;
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    s.client->printer().retrieveFile(
        printed.get(),
        [&](auto path, auto error) {
            // Folds the two completion arguments into the one value an Outcome holds; the handler
            // made here is called at once, so it need not be kept.
            fetched.handler()({path, error});
        },
        [&](std::uint64_t done, std::uint64_t total) {
            std::lock_guard lock(mutex);
            progress.emplace_back(done, total);
        });
    ASSERT_TRUE(fetched.wait());
    const auto [path, error] = fetched.get();
    ASSERT_FALSE(error) << error->description();
    ASSERT_TRUE(path);
    EXPECT_EQ(std::filesystem::path(*path), s.downloads() / "Printed document.pdf");
    EXPECT_EQ(
        std::filesystem::status(*path).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << "the user's alone";
    const auto bytes = readFile(*path);
    EXPECT_EQ(bytes.size(), 20971520u);
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    EXPECT_EQ(sha256(bytes), *job.find("sha256")->ifString());
    {
        std::lock_guard lock(mutex);
        ASSERT_FALSE(progress.empty());
        // The last report is 20 x 1024 x 1024 = 20971520 of 20971520 bytes, and the loop below
        // asks for strict growth, so a repeated or reordered report fails.
        EXPECT_EQ(progress.back(), std::make_pair(std::uint64_t{20971520}, std::uint64_t{20971520}));
        for (std::size_t i = 1; i < progress.size(); ++i) {
            EXPECT_GT(progress[i].first, progress[i - 1].first);
        }
    }
    EXPECT_EQ(filesIn(s.downloads()), 1u); // no partial file beside it
    EXPECT_EQ(fetched.count(), 1);
}

// Takes one session through a fetch of an unknown document, a stop, a discard, a fetch after the
// discard and a lost connection. The order counts: the document whose fetch is stopped is the one
// discarded next, and the disconnect comes last because it ends the session.
TEST(MivoDevices, PrinterOperationsAnswerOnceAndLeaveNoPartialFile) {
    DeviceSession s;
    const auto printed = s.downloads();
    const std::string doc = *control("POST", "print", R"({"size": 3000000})").find("resourceId")->ifString();

    // An unknown document.
    Outcome<Fetched> unknown;
    s.client->printer().retrieveFile(
        "print-999",
        [&](auto p, auto e) {
            unknown.handler()({p, e});
        },
        nullptr);
    ASSERT_TRUE(unknown.wait());
    ASSERT_TRUE(unknown.get().second);
    EXPECT_EQ(unknown.get().second->code(), MivoError::notFound);

    // Stopped after the first chunks: the instance holds back the rest.
    (void)control("POST", "config", R"({"printStallAfter": 2})");
    Outcome<Fetched> stopped;
    std::atomic<std::uint64_t> received{0};
    s.client->printer().retrieveFile(
        doc,
        [&](auto p, auto e) {
            stopped.handler()({p, e});
        },
        [&](std::uint64_t d, std::uint64_t) { received = d; });
    // Waits for the first progress so that the fetch is under way and its partial file exists; a
    // stop sent earlier would show nothing about the removal of that file.
    ASSERT_TRUE(until([&] { return received.load() > 0; }));
    EXPECT_EQ(filesIn(printed), 1u); // the partial file
    s.client->printer().stopRetrieveFile(doc);
    ASSERT_TRUE(stopped.wait());
    EXPECT_FALSE(stopped.get().first);
    ASSERT_TRUE(stopped.get().second);
    EXPECT_EQ(stopped.get().second->code(), MivoError::stopped);
    EXPECT_EQ(filesIn(printed), 0u);

    // Discarded while a fetch waits: the fetch fails, the discard succeeds, the document is gone.
    Outcome<Fetched> cut;
    // Back to 0, or the wait below would pass at once on the count left by the stopped fetch.
    received = 0;
    s.client->printer().retrieveFile(
        doc,
        [&](auto p, auto e) {
            cut.handler()({p, e});
        },
        [&](std::uint64_t d, std::uint64_t) { received = d; });
    ASSERT_TRUE(until([&] { return received.load() > 0; }));
    Outcome<Done> discarded;
    s.client->printer().discardFile(doc, discarded.handler());
    ASSERT_TRUE(discarded.wait());
    // An empty optional is success here. The interrupted fetch gets the same code as an explicit
    // stop, while a fetch begun after the discard gets notFound.
    EXPECT_FALSE(discarded.get());
    ASSERT_TRUE(cut.wait());
    EXPECT_EQ(cut.get().second->code(), MivoError::stopped);
    EXPECT_EQ(filesIn(printed), 0u);
    Outcome<Fetched> again;
    s.client->printer().retrieveFile(
        doc,
        [&](auto p, auto e) {
            again.handler()({p, e});
        },
        nullptr);
    ASSERT_TRUE(again.wait());
    EXPECT_EQ(again.get().second->code(), MivoError::notFound);

    // The peer goes in the middle of a fetch.
    const std::string other = *control("POST", "print", R"({"size": 3000000})").find("resourceId")->ifString();
    Outcome<Fetched> gone;
    received = 0;
    s.client->printer().retrieveFile(
        other,
        [&](auto p, auto e) {
            gone.handler()({p, e});
        },
        [&](std::uint64_t d, std::uint64_t) { received = d; });
    ASSERT_TRUE(until([&] { return received.load() > 0; }));
    (void)control("POST", "disconnect", R"({"reason": 3})");
    ASSERT_TRUE(gone.wait());
    ASSERT_TRUE(s.ended());
    EXPECT_EQ(gone.get().second->code(), MivoError::notConnected);
    EXPECT_EQ(filesIn(printed), 0u);

    // Each of the six was waited for and so has at least 1 call; a sum of 6 therefore means
    // exactly one each, and a single repeated completion would make it 7.
    EXPECT_EQ(unknown.count() + stopped.count() + cut.count() + discarded.count() + again.count() + gone.count(), 6);
}

// An item as a caller hands it back, with a name of its own (a peer's name need not be its path's last piece).
FilestorageItem itemNamed(std::string name, std::string path, bool folder, std::uint64_t size) {
    FilestorageItem item(
        folder ? FilestorageItem::kFolder : FilestorageItem::kFile, std::move(path), std::nullopt, std::nullopt, size);
    item.name = std::move(name);
    return item;
}

// Lists |path|, or the root for nullopt, and waits for the answer. A failed listing gives an empty
// vector, the same as an empty folder, so pass |error| to tell them apart; it is overwritten on
// success too. The checks are EXPECT because ASSERT returns without a value and cannot be used in
// a function that returns one.
std::vector<FilestorageItem> listing(DeviceSession &s, const std::optional<std::string> &path, Done *error = nullptr) {
    Outcome<std::pair<Done, std::optional<std::vector<FilestorageItem>>>> out;
    s.client->filestorage().listFolder(path, [&](auto e, auto items) { out.handler()({e, items}); });
    EXPECT_TRUE(out.wait());
    if (error != nullptr) {
        *error = out.get().first;
    }
    EXPECT_EQ(out.count(), 1);
    return out.get().second.value_or(std::vector<FilestorageItem>{});
}

// Turns an asynchronous call into a blocking one: |start| gets the handler to pass on, and the
// result is the error that handler was given, empty for success. The Outcome lives in this stack
// frame, hence the wait before the return.
Done waitFor(const std::function<void(platform::mivo::Filestorage::Handler)> &start) {
    Outcome<Done> out;
    start(out.handler());
    EXPECT_TRUE(out.wait());
    EXPECT_EQ(out.count(), 1);
    return out.get();
}

// Down and up again, over each transport.
void fileTreeRoundTrip(int selection);

// The steps are in a void function of their own because a failed ASSERT leaves just that function;
// the loop then still goes on to the other transport.
TEST(MivoDevices, AFileTreeRoundTripsByteForByte) {
    for (const int selection : {1, 2}) {
        SCOPED_TRACE(selection == 1 ? "WEBSOCKET" : "QUIC");
        fileTreeRoundTrip(selection);
    }
}

void fileTreeRoundTrip(int selection) {
    DeviceSession s(true, selection);
    // The two numberings differ: |selection| is 1 or 2, while transportType is 0 for WEBSOCKET and
    // 1 for QUIC. Checked first so that a run over the wrong transport cannot pass as the one
    // named.
    ASSERT_EQ(s.client->info().transportType, selection == 2 ? 1 : 0);
    const auto seeded = control("POST", "files", R"({"put": {
        "report.pdf": {"size": 5000000, "seed": 1},
        "docs/empty.txt": {"size": 0},
        "docs/notes/a.bin": {"size": 300000, "seed": 2},
        "docs/notes/b.bin": {"size": 1, "seed": 3}}})");
    const auto &want = *seeded.find("files")->ifObject();

    // Down: every file of the tree, folder by folder.
    std::map<std::string, std::string> got; // the remote path: the SHA-256 of the local file
    // Folders still to be listed, nullopt being the root. The root yields report.pdf and puts docs
    // here, docs yields empty.txt and adds docs/notes, and that yields a.bin and b.bin, after
    // which this is empty and |got| has four files.
    std::vector<std::optional<std::string>> folders{std::nullopt};
    while (!folders.empty()) {
        const auto folder = folders.back();
        folders.pop_back();
        for (const auto &item : listing(s, folder)) {
            if (item.isFolder()) {
                folders.emplace_back(item.path);
                continue;
            }
            Outcome<Fetched> done;
            s.client->filestorage().downloadFile(
                item,
                [&](auto p, auto e) {
                    done.handler()({p, e});
                },
                nullptr);
            ASSERT_TRUE(done.wait());
            ASSERT_FALSE(done.get().second) << done.get().second->description();
            // Downloads land side by side whatever folder they came from, so the four seeded names
            // have to differ; two alike would give a numbered name.
            EXPECT_EQ(std::filesystem::path(*done.get().first).parent_path(), s.downloads());
            got[item.path] = sha256(readFile(*done.get().first));
        }
    }
    // Compared before the loop, whose got[path] would add an empty entry for a missing file; the
    // sizes also show up files that were not seeded.
    ASSERT_EQ(got.size(), want.size());
    for (const auto &[path, digest] : want) {
        EXPECT_EQ(got[path], *digest.ifString()) << path;
    }

    // Up: the downloads go back into a new folder, with progress over all of them.
    ASSERT_FALSE(waitFor([&](auto h) { s.client->filestorage().createFolder("back", h); }));
    std::vector<std::string> sources;
    std::uint64_t total = 0;
    for (const auto &entry : std::filesystem::directory_iterator(s.downloads())) {
        sources.push_back(entry.path().string());
        // 5000000 + 0 + 300000 + 1 = 5300001 bytes, the figure both progress values have to end
        // on, since progress runs over the whole batch and not per file.
        total += entry.file_size();
    }
    std::atomic<std::uint64_t> last{0};
    std::atomic<std::uint64_t> lastTotal{0};
    const auto uploaded = waitFor([&](auto h) {
        s.client->filestorage().uploadFiles(sources, std::string("back"), h, [&](std::uint64_t d, std::uint64_t t) {
            last = d;
            lastTotal = t;
        });
    });
    ASSERT_FALSE(uploaded) << uploaded->description();
    EXPECT_EQ(last.load(), total);
    EXPECT_EQ(lastTotal.load(), total);
    const auto tree = *control("GET", "files").find("files");
    for (const auto &source : sources) {
        const auto name = std::filesystem::path(source).filename().string();
        const auto *digest = tree.find("back/" + name);
        ASSERT_NE(digest, nullptr) << name;
        EXPECT_EQ(*digest->ifString(), sha256(readFile(source))) << name;
    }
}

TEST(MivoDevices, FileStorageOperationsAnswerAsTheServerDecides) {
    DeviceSession s;
    (void)control("POST", "files", R"({"put": {"a.txt": "alpha", "b.txt": "beta"}, "folders": ["f"]})");
    auto &fs = s.client->filestorage();
    const FilestorageItem a(FilestorageItem::kFile, "a.txt", std::nullopt, std::nullopt, 5);
    const FilestorageItem missing(FilestorageItem::kFile, "none.txt", std::nullopt, std::nullopt, 0);
    struct Case {
        const char *operation;
        std::function<void(platform::mivo::Filestorage::Handler)> start;
        std::optional<std::int64_t> code;
    };
    // The order matters, since each case starts from the state the earlier ones left: g must exist
    // before it is created again and deleted, and a.txt must survive the refused move onto b.txt
    // to be moved into f. |a| keeps its old path after that, so the move without a target shows
    // that the empty target is judged before the missing item.
    const std::vector<Case> cases = {
        {"create a folder", [&](auto h) { fs.createFolder("g", h); }, std::nullopt},
        {"create it again", [&](auto h) { fs.createFolder("g", h); }, MivoError::alreadyExists},
        {"create under a missing parent", [&](auto h) { fs.createFolder("x/y", h); }, MivoError::notFound},
        {"create outside the root", [&](auto h) { fs.createFolder("../g", h); }, MivoError::serverRefused},
        {"move onto an existing file", [&](auto h) { fs.moveFile(a, "b.txt", h); }, MivoError::alreadyExists},
        {"move into a folder", [&](auto h) { fs.moveFile(a, "f/a.txt", h); }, std::nullopt},
        {"move a missing item", [&](auto h) { fs.moveFile(missing, "m.txt", h); }, MivoError::notFound},
        {"move without a target", [&](auto h) { fs.moveFile(a, "", h); }, MivoError::invalidArgument},
        {"delete a missing item", [&](auto h) { fs.deleteFile(missing, h); }, MivoError::notFound},
        {"delete a folder", [&](auto h) { fs.deleteFile(itemNamed("g", "g", true, 0), h); }, std::nullopt},
        {"upload a missing local file",
         [&](auto h) { fs.uploadFiles({"/nonexistent/x"}, std::nullopt, h, nullptr); },
         MivoError::localFileError},
        {"upload nothing", [&](auto h) { fs.uploadFiles({}, std::nullopt, h, nullptr); }, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto error = waitFor(c.start);
        EXPECT_EQ(error ? std::optional(error->code()) : std::nullopt, c.code) << c.operation;
    }
    Done error;
    const auto root = listing(s, std::nullopt, &error);
    EXPECT_FALSE(error);
    std::vector<std::string> names;
    for (const auto &item : root) {
        names.push_back(item.name + (item.isFolder() ? "/" : ""));
    }
    // The refused operations left nothing behind: a.txt went into f and g was deleted, so b.txt
    // and f remain. The comparison includes the order of the listing.
    EXPECT_EQ(names, (std::vector<std::string>{"b.txt", "f/"}));
    EXPECT_EQ(listing(s, "f").at(0).path, "f/a.txt");
    (void)listing(s, "none", &error);
    EXPECT_EQ(error->code(), MivoError::notFound);
    (void)listing(s, "f/../..", &error);
    // The first .. leads from f back to the root and the second leaves it, so the path is refused
    // and not reported as missing, as "none" was.
    EXPECT_EQ(error->code(), MivoError::serverRefused);
}

// Checks two rules for the local name. One that is empty, is a dot name, or holds a separator or a
// NUL fails with unsafeName before a file is requested; a valid one that is already taken gets the
// next free number.
TEST(MivoDevices, NoNameFromThePeerBecomesALocalPathAndNothingIsOverwritten) {
    DeviceSession s;
    (void)control("POST", "files", R"({"put": {"x": "remote bytes"}})");
    // The length 3 keeps the NUL inside the string; built from the literal alone it would end
    // after the a. The items all point at the existing remote path x, so the name is what makes
    // them fail.
    const std::vector<std::string> unsafe = {"../x", "/etc/x", "/x", ".", "..", "", std::string("a\0b", 3), "a/b"};
    for (const auto &name : unsafe) {
        Outcome<Fetched> done;
        s.client->filestorage().downloadFile(
            itemNamed(name, "x", false, 12),
            [&](auto p, auto e) {
                done.handler()({p, e});
            },
            nullptr);
        ASSERT_TRUE(done.wait());
        EXPECT_FALSE(done.get().first) << name;
        ASSERT_TRUE(done.get().second) << name;
        EXPECT_EQ(done.get().second->code(), MivoError::unsafeName) << name;
    }
    EXPECT_EQ(filesIn(s.downloads()), 0u);
    for (const auto &e : deviceEvents()) {
        EXPECT_NE(*e.find("event")->ifString(), "fileRequest"); // the server was never asked
    }

    // An existing file stays; the download takes a numbered name, and says so.
    std::filesystem::create_directories(s.downloads());
    std::ofstream(s.downloads() / "x") << "mine";
    std::vector<std::string> written;
    // With x taken, the first download becomes x (1); then x and x (1) are taken and the second
    // becomes x (2). The size 12 is the length of "remote bytes".
    for (int i = 0; i < 2; ++i) {
        Outcome<Fetched> done;
        s.client->filestorage().downloadFile(
            itemNamed("x", "x", false, 12),
            [&](auto p, auto e) {
                done.handler()({p, e});
            },
            nullptr);
        ASSERT_TRUE(done.wait());
        ASSERT_FALSE(done.get().second) << done.get().second->description();
        written.push_back(std::filesystem::path(*done.get().first).filename().string());
    }
    EXPECT_EQ(written, (std::vector<std::string>{"x (1)", "x (2)"}));
    EXPECT_EQ(readFile(s.downloads() / "x"), "mine");
    EXPECT_EQ(readFile(s.downloads() / "x (1)"), "remote bytes");
    EXPECT_EQ(filesIn(s.downloads()), 3u);
}

// Holds the transfer back after its start and drops the connection while the partial file is on
// disk. Once the completion and the session's end have both been seen, that file has to be gone.
TEST(MivoDevices, ADownloadCutShortLeavesNoPartialFileAndFailsOnce) {
    DeviceSession s;
    (void)control("POST", "files", R"({"put": {"big.bin": {"size": 3000000}}})");
    (void)control("POST", "config", R"({"fileStallAfter": 1})");
    Outcome<Fetched> done;
    std::atomic<std::uint64_t> received{0};
    s.client->filestorage().downloadFile(
        itemNamed("big.bin", "big.bin", false, 3000000),
        [&](auto p, auto e) {
            done.handler()({p, e});
        },
        [&](std::uint64_t d, std::uint64_t) { received = d; });
    ASSERT_TRUE(until([&] { return received.load() > 0; }));
    EXPECT_EQ(filesIn(s.downloads()), 1u); // the partial file, hidden
    (void)control("POST", "disconnect", R"({"reason": 3})");
    ASSERT_TRUE(done.wait());
    ASSERT_TRUE(s.ended());
    EXPECT_EQ(done.get().second->code(), MivoError::notConnected);
    EXPECT_EQ(filesIn(s.downloads()), 0u);
    EXPECT_EQ(done.count(), 1);
}

TEST(MivoDevices, ListingsCarryTheKindMimeTypeAndTimeStampAServerGivesAndPlainEntriesOfAnOlderOne) {
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "a server that lists plain entries" : "a server that lists typed items");
        // Left unconnected, because the constructor's reset has to come before the configuration
        // below, and the capability is withheld before the client connects.
        DeviceSession s(false);
        (void)control("POST", "files", R"({"put": {"docs/a.txt": "hello"}, "folders": ["docs/sub"],
            "entries": {"docs": [{"name": "odd", "itemType": 7, "mimeType": "x/odd", "modified": 5000},
                                 {"name": "bare", "itemType": 1, "size": 3}]}})");
        if (older) {
            (void)control("POST", "config", R"({"withholdCapabilities": 16384})");
        }
        s.connect();
        std::map<std::string, FilestorageItem> items;
        for (auto &item : listing(s, "docs")) {
            items.emplace(item.name, item);
        }
        // The entries a.txt, sub, odd and bare make 4; odd has the item type 7, neither file nor
        // folder, so a plain listing leaves it out and gives 3.
        const std::size_t want = older ? 3 : 4; // a plain entry is a file or a folder
        ASSERT_EQ(items.size(), want);
        const auto &a = items.at("a.txt");
        EXPECT_EQ(a.itemType, FilestorageItem::kFile);
        EXPECT_EQ(a.path, "docs/a.txt");
        EXPECT_EQ(a.size, 5u);
        EXPECT_EQ(a.mimeType, older ? std::nullopt : std::optional<std::string>("text/plain"));
        ASSERT_TRUE(a.timestamp);
        EXPECT_LT(std::chrono::abs(*a.timestamp - std::chrono::system_clock::now()), std::chrono::minutes(5));
        EXPECT_TRUE(items.at("sub").isFolder());
        const auto &bare = items.at("bare");
        EXPECT_FALSE(bare.mimeType);
        if (older) {
            // A time the server did not give reads as the epoch in a plain entry but as nullopt in
            // a typed one, so with an older server a caller cannot tell unknown from the epoch.
            EXPECT_EQ(bare.timestamp, std::chrono::system_clock::time_point()) << "a plain entry always has one";
            continue;
        }
        EXPECT_FALSE(bare.timestamp);
        const auto &odd = items.at("odd");
        EXPECT_EQ(odd.itemType, 7) << "passed on unchanged";
        EXPECT_EQ(odd.mimeType, "x/odd");
        // The entry's modified value counts milliseconds since the epoch, so 5000 is five seconds
        // after it.
        EXPECT_EQ(odd.timestamp, std::chrono::system_clock::time_point(std::chrono::milliseconds(5000)));
    }
}

} // namespace
