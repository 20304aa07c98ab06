// The connection with its worker threads over a scripted transport, and the
// application link object's events, hooks and link-kind rules.
#include "link/uCommApplication.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>

#include "platform/Clock.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Transport that records what it is asked to send and serves scripted reads.
class ScriptedDevice : public TCustomDevice {
public:
    // State shared by the test and the scripted transport: recorded writes, queued reads, and
    // counts of opens and real closes. The lock is needed because the connection's worker threads
    // call Read and Write.
    struct Record {
        std::mutex lock;
        std::vector<Bytes> written;
        std::deque<Bytes> toRead;
        int opens = 0;
        int closes = 0;
    };
    // The record is shared, so the test can still read it after the connection has destroyed or
    // replaced this transport.
    explicit ScriptedDevice(std::shared_ptr<Record> record) : record_(std::move(record)) {}
    void Open(uCommDevice::TDeviceInfo Info) override {
        FDevInfo = std::move(Info);
        std::lock_guard<std::mutex> lock(record_->lock);
        ++record_->opens;
        // Every Open is counted, and the transport is marked active under the record's lock.
        FActive = true;
    }
    void Close() override {
        std::lock_guard<std::mutex> lock(record_->lock);
        // Only closing an active transport counts, so closing twice records one close.
        if (FActive) ++record_->closes;
        FActive = false;
    }
    // Each call pops one queued chunk and returns at most Count bytes of it. The rest of a longer
    // chunk is discarded, and an empty queue returns 0.
    std::int32_t Read(void* Buffer, std::int32_t Count) override {
        std::lock_guard<std::mutex> lock(record_->lock);
        if (record_->toRead.empty()) return 0;
        Bytes next = std::move(record_->toRead.front());
        record_->toRead.pop_front();
        const auto n = std::min<std::int32_t>(Count, static_cast<std::int32_t>(next.size()));
        std::copy_n(next.begin(), n, static_cast<std::uint8_t*>(Buffer));
        return n;
    }
    std::int32_t Write(const void* Buffer, std::int32_t Count) override {
        const auto* p = static_cast<const std::uint8_t*>(Buffer);
        std::lock_guard<std::mutex> lock(record_->lock);
        // Every Write is recorded as its own chunk and reported fully sent, so a test sees exactly
        // how the writer split the stream.
        record_->written.emplace_back(p, p + Count);
        return Count;
    }

private:
    std::shared_ptr<Record> record_;
};

// Waits (real time, bounded) until `done` holds.
template <class Done>
bool Eventually(Done&& done, int timeoutMs = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

Bytes ReadAll(TCommQuery& query) {
    // A buffer of a pipe's whole capacity lets one Read empty the query's receive pipe; the vector
    // is then cut to the count returned.
    Bytes out(TPipe::Capacity);
    out.resize(static_cast<std::size_t>(query.Read(out.data(), TPipe::Capacity)));
    return out;
}

// Settings with only the link kind set.
TCommSettings Kind(std::int32_t devType) {
    TCommSettings s;
    s.DevType = devType;
    return s;
}

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The factory ignores the kind and gives each opened transport a fresh record, so record
        // always points at the newest one. Tests keep a copy to check an older transport.
        connection.SetDeviceFactory([this](std::int32_t) {
            record = std::make_shared<ScriptedDevice::Record>();
            return std::make_unique<ScriptedDevice>(record);
        });
    }
    std::shared_ptr<ScriptedDevice::Record> record;
    TCommConnection connection;
};

}  // namespace

TEST_F(ConnectionTest, WriteThreadSendsOneChunkPerQueryAndPassInListOrder) {
    TCommQuery first, second;
    first.SetCommConnection(&connection);
    second.SetCommConnection(&connection);
    // first is already attached by SetCommConnection, so AddQuery returns its index 0 and the
    // count stays at 2.
    EXPECT_EQ(connection.AddQuery(&first), 0);  // already attached: same index, no second entry
    EXPECT_EQ(connection.QueryCount(), 2);

    Bytes big(3000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i);
    // Both queries fill their transmit pipes before the link opens, so the writer finds all the
    // data at once.
    ASSERT_EQ(first.Write(big.data(), 3000), 3000);
    ASSERT_EQ(second.Write("tail", 4), 4);

    // Each pass the writer takes at most 1024 bytes per query, in list order. Pass one sends
    // first's bytes 0 to 1023, then "tail"; pass two sends 1024 to 2047; pass three sends the last
    // 952 bytes. That makes four writes in all.
    ASSERT_TRUE(connection.Open(Kind(3)));
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> lock(record->lock);
        return record->written.size() >= 4;
    }));
    // Closed before the record is locked, so no further write lands while the results are checked.
    connection.Close();

    std::lock_guard<std::mutex> lock(record->lock);
    ASSERT_EQ(record->written.size(), 4u);
    EXPECT_EQ(record->written[0], Bytes(big.begin(), big.begin() + 1024));
    EXPECT_EQ(record->written[1], Bytes({'t', 'a', 'i', 'l'}));
    EXPECT_EQ(record->written[2], Bytes(big.begin() + 1024, big.begin() + 2048));
    EXPECT_EQ(record->written[3], Bytes(big.begin() + 2048, big.end()));
}

// A transaction's start clears only what was received: a block still in the
// transmit pipe goes out whole. The write thread marks how far the transmit
// stream has gone and how much had been received before, so that a reply
// older than its request's last byte is known as such.
TEST_F(ConnectionTest, ClearKeepsWhatIsStillToBeSentAndTheWriterMarksHowFarItWent) {
    TCommQuery query;
    query.SetCommConnection(&connection);
    Bytes block(1500);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
    // The block waits in the transmit pipe, and three bytes placed in the receive pipe stand for a
    // reply received early.
    ASSERT_EQ(query.Write(block.data(), 1500), 1500);
    const Bytes early = {'<', 'F', '>'};
    ASSERT_EQ(query.RxPipe().Write(early.data(), 3), 3);
    // Clear empties only the receive side: nothing remains there, all 1500 bytes stay to be sent,
    // and nothing is yet marked sent.
    query.Clear();
    EXPECT_EQ(query.RxPipe().Count(), 0);
    EXPECT_EQ(query.TxPipe().Count(), 1500);
    EXPECT_EQ(query.SentMark().SentUpTo, 0u);

    ASSERT_TRUE(connection.Open(Kind(3)));
    // Once the last byte is out, the writer moves SentUpTo to the end of the transmit stream,
    // 1500.
    ASSERT_TRUE(Eventually([&] { return query.SentMark().SentUpTo == 1500; }));
    connection.Close();
    Bytes sent;
    {
        std::lock_guard<std::mutex> lock(record->lock);
        for (const Bytes& chunk : record->written) sent.insert(sent.end(), chunk.begin(), chunk.end());
    }
    // Joined together, the transport's chunks are exactly the block.
    EXPECT_EQ(sent, block);
    // Three bytes had been received before the block's last byte went out, even though Clear
    // discarded them.
    EXPECT_EQ(query.SentMark().RxBeforeSent, 3u);

    // What a closed link empties will never go out; nobody waits for it.
    ASSERT_EQ(query.Write(block.data(), 10), 10);
    // On a closed link, ClearQueries empties the transmit pipe and counts what it dropped as sent,
    // so SentUpTo goes from 1500 to 1510.
    connection.ClearQueries();
    EXPECT_EQ(query.TxPipe().Count(), 0);
    EXPECT_EQ(query.SentMark().SentUpTo, 1510u);
}

TEST_F(ConnectionTest, ReadThreadCopiesEveryChunkIntoEveryQuery) {
    TCommQuery first;
    auto second = std::make_unique<TCommQuery>();
    first.SetCommConnection(&connection);
    second->SetCommConnection(&connection);
    ASSERT_TRUE(connection.Open(Kind(2)));
    {
        std::lock_guard<std::mutex> lock(record->lock);
        record->toRead.push_back({'A', 'C', 'K'});
    }
    Bytes gotFirst, gotSecond;
    // Both queries are drained on every poll and their bytes are collected, since one poll may
    // find the chunk in one query before the other.
    ASSERT_TRUE(Eventually([&] {
        Bytes a = ReadAll(first), b = ReadAll(*second);
        gotFirst.insert(gotFirst.end(), a.begin(), a.end());
        gotSecond.insert(gotSecond.end(), b.begin(), b.end());
        return gotFirst.size() >= 3 && gotSecond.size() >= 3;
    }));
    EXPECT_EQ(gotFirst, Bytes({'A', 'C', 'K'}));
    EXPECT_EQ(gotSecond, Bytes({'A', 'C', 'K'}));

    // A query freed while the threads run leaves the list at once.
    second.reset();
    EXPECT_EQ(connection.QueryCount(), 1);
    {
        std::lock_guard<std::mutex> lock(record->lock);
        record->toRead.push_back({'2'});
    }
    ASSERT_TRUE(Eventually([&] { return ReadAll(first) == Bytes({'2'}); }));
}

TEST_F(ConnectionTest, OpenAndCloseReplaceTheTransportAndEmptyThePipes) {
    TCommQuery query;
    query.SetCommConnection(&connection);

    // Close empties the pipes even when nothing was open.
    query.RxPipe().Write("old", 3);
    // Close returns false when nothing was open, yet it still empties the query's pipes.
    EXPECT_FALSE(connection.Close());
    EXPECT_TRUE(ReadAll(query).empty());

    ASSERT_TRUE(connection.Open(Kind(1)));
    auto firstRecord = record;
    // Bytes left in a pipe from the first link must not survive the reopen.
    query.RxPipe().Write("stale", 5);
    // Opening while open closes the first transport exactly once, empties the pipes and builds a
    // new transport of kind 2.
    ASSERT_TRUE(connection.Open(Kind(2)));  // closes the first link first
    EXPECT_NE(record, firstRecord);
    EXPECT_EQ(firstRecord->closes, 1);
    EXPECT_TRUE(ReadAll(query).empty());
    EXPECT_EQ(connection.Device().DevInfo().DevType, 2);

    // Kinds without a transport fail and never reopen the previous one.
    for (std::int32_t kind : {0, 4, 5, -1}) {
        // Each failure leaves the connection closed and its device inactive, and the earlier
        // transport's open count stays at 1.
        auto previous = record;
        EXPECT_FALSE(connection.Open(Kind(kind))) << kind;
        EXPECT_FALSE(connection.Opened()) << kind;
        EXPECT_FALSE(connection.Device().Active()) << kind;
        EXPECT_EQ(previous->opens, 1) << kind;
    }
}

// --- Application link object -------------------------------------------------

namespace {

struct Trace {
    std::vector<std::string> lines;
};

class AppTest : public ::testing::Test {
protected:
    // The pump hook appends "pump" each time the code under test pumps. trace is declared before
    // pump_, so it exists when the hook is set; app is built last and destroyed first.
    AppTest() : pump_([this] { trace.lines.push_back("pump"); }) { trace.lines.clear(); }

    // A listener that writes every event into the trace under its name.
    std::unique_ptr<TCommApplicationEvents> Listener(const std::string& name, bool bind = true) {
        // Constructing with &app registers the listener. With bind false it has no handlers but
        // still takes part in the fan-out.
        auto l = std::make_unique<TCommApplicationEvents>(&app);
        if (!bind) return l;
        l->OnLog = [this, name](TObject*, const std::string& s) { trace.lines.push_back(name + " log " + s); };
        l->OnState = [this, name](TObject*, std::int32_t s) { trace.lines.push_back(name + " state " + std::to_string(s)); };
        l->OnUpdate = [this, name](TObject*) { trace.lines.push_back(name + " update"); };
        l->OnOpen = [this, name](TObject*) { trace.lines.push_back(name + " open"); };
        l->OnClose = [this, name](TObject*) { trace.lines.push_back(name + " close"); };
        return l;
    }

    Trace trace;
    msgpump::ScopedMessagePump pump_;
    TCommApplication app;
};

}  // namespace

TEST_F(AppTest, EventsReachEveryListenerInOrderWithOnePumpPassAfterEach) {
    auto a = Listener("a");
    auto b = Listener("b");
    auto quiet = Listener("quiet", false);
    struct Case {
        std::function<void()> fire;
        const char* word;
    };
    const Case cases[] = {
        {[&] { app.Log(&app, "x"); }, "log x"},
        {[&] { app.DoState(&app, 7); }, "state 7"},
        {[&] { app.DoUpdate(&app); }, "update"},
        {[&] { app.DoOpen(&app); }, "open"},
        {[&] { app.DoClose(&app); }, "close"},
    };
    for (const Case& c : cases) {
        trace.lines.clear();
        c.fire();
        // Each event reaches a, then b, with one pump pass after each listener. The handlerless
        // listener adds the third pump, one per listener.
        EXPECT_EQ(trace.lines, (std::vector<std::string>{std::string("a ") + c.word, "pump",
                                                         std::string("b ") + c.word, "pump", "pump"}))
            << c.word;
    }
}

TEST_F(AppTest, SenderReachesTheListener) {
    // The sender passed to DoUpdate, here a query, reaches the handler unchanged.
    auto l = std::make_unique<TCommApplicationEvents>(&app);
    TObject* seen = nullptr;
    l->OnUpdate = [&](TObject* sender) { seen = sender; };
    TCommQuery someSender;
    app.DoUpdate(&someSender);
    EXPECT_EQ(seen, &someSender);
}

TEST_F(AppTest, ListenerRemovedDuringTheFanOutIsNotCalledAgain) {
    auto a = Listener("a");
    auto b = Listener("b");
    auto c = Listener("c");
    std::unique_ptr<TCommApplicationEvents> added;
    // a frees b and itself and registers a newcomer, all inside its handler.
    a->OnLog = [&](TObject*, const std::string&) {
        trace.lines.push_back("a log");
        b.reset();
        added = Listener("new");
        a.reset();
    };
    app.Log(nullptr, "x");
    // b is skipped without a pump, and the newcomer is not called in this fan-out, but c still is.
    // a's pass still pumps after a freed itself.
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"a log", "pump", "c log x", "pump"}));

    // The pump, too, may free a listener between two calls.
    trace.lines.clear();
    // While in scope this pump replaces the fixture's one, since only one "pump" appears per pass.
    // It frees c right after c's call.
    msgpump::ScopedMessagePump freeing([&] {
        trace.lines.push_back("pump");
        c.reset();
    });
    app.DoUpdate(nullptr);
    // The newcomer registered during the earlier fan-out now receives events and is the only
    // listener left.
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"c update", "pump", "new update", "pump"}));
    EXPECT_EQ(app.ListenerCount(), 1u);  // the newcomer
}

TEST_F(AppTest, OnlyUpdateSwallowsAListenersException) {
    auto a = Listener("a");
    auto b = Listener("b");
    a->OnLog = [](TObject*, const std::string&) { throw std::runtime_error("log failed"); };
    a->OnUpdate = [](TObject*) { throw std::runtime_error("update failed"); };
    // A throwing Log handler's exception leaves Log and stops the fan-out: b gets nothing and no
    // pump runs.
    EXPECT_THROW(app.Log(nullptr, "x"), std::runtime_error);
    EXPECT_EQ(trace.lines, std::vector<std::string>{});
    app.DoUpdate(nullptr);
    // DoUpdate swallows a's exception, skips a's pump pass and goes on to b.
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"b update", "pump"}));
}

TEST_F(AppTest, ListenersAndTheLinkObjectMayEndInEitherOrder) {
    auto early = Listener("early");
    {
        // A listener going out of scope deregisters itself.
        auto gone = Listener("gone");
    }
    EXPECT_EQ(app.ListenerCount(), 1u);
    auto other = std::make_unique<TCommApplication>();
    auto late = std::make_unique<TCommApplicationEvents>(other.get());
    // The link object may end before its listener, and destroying the listener afterwards touches
    // neither object.
    other.reset();  // lets its listener go
    late.reset();   // and the listener's end is harmless
    EXPECT_EQ(app.ListenerCount(), 1u);
}

TEST_F(AppTest, KindsWithoutATransportFailAndFireNothing) {
    auto l = Listener("l");
    // Kinds 0, 4 and 5 have no transport here: Open fails, Write sends nothing and no event fires.
    for (std::int32_t kind : {0, 4, 5}) {
        trace.lines.clear();
        EXPECT_FALSE(app.Open(Kind(kind))) << kind;
        EXPECT_FALSE(app.IsOpen()) << kind;
        EXPECT_EQ(app.Write("x", 1), 0) << kind;
        EXPECT_TRUE(trace.lines.empty()) << kind;
    }
    // No USB transport yet: OpenUSB fails the same way.
    EXPECT_FALSE(app.OpenUSB(0x04B4, 0x1008));
    // This link was made without a HID system, so OpenUSB fails, yet the kind reported afterwards
    // is 4.
    EXPECT_EQ(app.GetDevType(), 4);
    EXPECT_FALSE(app.IsOpen());
    std::uint8_t b;
    EXPECT_EQ(app.Read(&b, 1), 0);
    // Close always tells the listeners.
    trace.lines.clear();
    // Close fires the close event even though no link was open.
    app.Close();
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"l close", "pump"}));
}

TEST_F(AppTest, OpenFromSettingsMovesQueryBytesAndFiresOpen) {
    auto l = Listener("l");
    std::shared_ptr<ScriptedDevice::Record> record;
    // The scripted transport is preloaded with a reply, so the read thread delivers it soon after
    // the open.
    app.Connection().SetDeviceFactory([&](std::int32_t) {
        record = std::make_shared<ScriptedDevice::Record>();
        record->toRead.push_back({':', 'F', 'R', 'V', 'C', '0', '6'});
        return std::make_unique<ScriptedDevice>(record);
    });
    TCommSettings settings = Kind(3);
    settings.RemoteHost = "127.0.0.1";
    // A successful Open fires open once, followed by one pump, and passes RemoteHost into the
    // transport's device info.
    ASSERT_TRUE(app.Open(settings));
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"l open", "pump"}));
    EXPECT_TRUE(app.IsOpen());
    EXPECT_EQ(app.Connection().Device().DevInfo().RemoteHost, "127.0.0.1");

    // Write returns once the bytes are queued; the transport gets them later from the write
    // thread, so the test waits for them.
    EXPECT_EQ(app.Write(":TOVC0200", 9), 9);
    Bytes reply;
    ASSERT_TRUE(Eventually([&] {
        std::uint8_t buf[64];
        const std::int32_t n = app.Read(buf, sizeof buf);
        reply.insert(reply.end(), buf, buf + n);
        return reply.size() >= 7;
    }));
    EXPECT_EQ(std::string(reply.begin(), reply.end()), ":FRVC06");
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> lock(record->lock);
        return !record->written.empty();
    }));
    EXPECT_EQ(record->written[0], Bytes({':', 'T', 'O', 'V', 'C', '0', '2', '0', '0'}));

    // After Close the link is not open and writes send nothing.
    app.Close();
    EXPECT_FALSE(app.IsOpen());
    EXPECT_EQ(app.Write("x", 1), 0);
}

TEST_F(AppTest, DelayAndBusyIndicatorPumpMessages) {
    platform::VirtualClock clock;
    // While scoped, the virtual clock replaces the real one, so the time Delay takes can be
    // measured exactly.
    platform::ScopedClock scoped(clock);
    struct Case {
        std::uint32_t ms;
        std::size_t steps;
    };
    // Delay pumps once per pass, and virtual time grows 20 ms per pass. 0 ms takes 1 pass, 20 ms
    // takes 2, and 50 ms takes 3 passes, or 60 ms.
    for (const Case c : {Case{0, 1}, Case{20, 2}, Case{50, 3}}) {
        trace.lines.clear();
        const std::uint64_t start = clock.NowUs();
        app.Delay(c.ms);
        EXPECT_EQ(trace.lines.size(), c.steps) << c.ms;
        EXPECT_EQ(clock.NowUs() - start, c.steps * 20000) << c.ms;
    }

    std::vector<TBusyRequest> requests;
    // The indicator receives each ShowBusy call's form and flags. A busy request also carries a
    // fixed colour and caption.
    app.SetBusyIndicator([&](const TBusyRequest& r) { requests.push_back(r); });
    trace.lines.clear();
    int form = 0;
    app.ShowBusy(&form, true, false);
    app.ShowBusy(nullptr, false, true);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Form, &form);
    EXPECT_TRUE(requests[0].Busy);
    EXPECT_FALSE(requests[0].Enabled);
    EXPECT_EQ(requests[0].Color, 0xDD6C42u);
    EXPECT_EQ(requests[0].Caption, "It is Operating,please wait...");
    EXPECT_EQ(requests[1].Form, nullptr);
    EXPECT_FALSE(requests[1].Busy);
    EXPECT_TRUE(requests[1].Enabled);
    // Each ShowBusy call pumps once.
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"pump", "pump"}));
}

TEST(CommApplication, ProcessWideObjectIsCreatedAndFreedExplicitly) {
    // The process-wide object must not exist yet, so earlier tests in this program must have freed
    // it.
    EXPECT_EQ(CommApplication, nullptr);
    TCommApplication* app = CreateCommApplication();
    EXPECT_EQ(CommApplication, app);
    // A second create returns the existing object instead of making another.
    EXPECT_EQ(CreateCommApplication(), app);
    EXPECT_FALSE(app->AppDir.empty());
    // AppDir is a directory path ending in '/'.
    EXPECT_EQ(app->AppDir.back(), '/');
    {
        // A listener built without a link object registers with the process-wide one and
        // deregisters when it leaves scope.
        TCommApplicationEvents byDefault;  // registers with CommApplication
        EXPECT_EQ(app->ListenerCount(), 1u);
    }
    EXPECT_EQ(app->ListenerCount(), 0u);
    FreeCommApplication();
    EXPECT_EQ(CommApplication, nullptr);
}
