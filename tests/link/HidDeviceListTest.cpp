// HID device entries and lists on the fake HID backend: output reports of the
// device's length, input reports into the pipe, both lists across plug and
// unplug, the filter, and entries that outlive a rebuild.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "link/uCommApplication.h"
#include "link/uCommDevice.h"
#include "link/uHidAssist.h"
#include "platform/hid/FakeHidController.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a device description with a fixed product name. The default length of 65 is one report-id
// byte plus 64 data bytes, as the write cases below show.
platform::HidDeviceInfo Device(std::uint16_t vendor, std::uint16_t product, std::size_t reportLength = 65) {
    platform::HidDeviceInfo info;
    info.vendorId = vendor;
    info.productId = product;
    info.productName = "device";
    info.outputReportLength = reportLength;
    return info;
}

// Bytes 1, 2, 3 and so on, so a misplaced or repeated byte shows in a comparison; past 255 the
// uint8_t values wrap to 0.
Bytes Counting(std::size_t n) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), std::uint8_t{1});
    return b;
}

Bytes ReadAll(uCommDevice::THidDevice& entry) {
    Bytes all;
    std::uint8_t buf[4096];
    // Reads until Read returns 0 or less, so the result is everything the entry's pipe held when
    // called.
    for (std::int32_t n; (n = entry.Read(buf, sizeof buf)) > 0;) all.insert(all.end(), buf, buf + n);
    return all;
}

class HidListTest : public ::testing::Test {
protected:
    // The global CommApplication points at this fixture's app for the test and is reset in
    // TearDown. The events object records each log line with its sender and each update sender,
    // and the tests compare these with the list objects.
    void SetUp() override {
        CommApplication = &app;
        events.OnLog = [this](TObject* sender, const std::string& line) {
            log.push_back(line);
            logSenders.push_back(sender);
        };
        events.OnUpdate = [this](TObject* sender) { updates.push_back(sender); };
    }
    void TearDown() override { CommApplication = nullptr; }

    // fake is declared before hid because hid is built from it, and members are initialised in
    // declaration order.
    std::shared_ptr<platform::FakeHidController> fake = std::make_shared<platform::FakeHidController>();
    std::shared_ptr<uCommDevice::THidSystem> hid = std::make_shared<uCommDevice::THidSystem>(fake);
    TCommApplication app;
    TCommApplicationEvents events{&app};
    std::vector<std::string> log;
    std::vector<TObject*> logSenders;
    std::vector<TObject*> updates;
};

TEST_F(HidListTest, WriteCutsTheBytesIntoReportsOfTheDeviceLength) {
    struct Case {
        std::size_t reportLength;
        std::size_t count;
        std::size_t reports;
        std::int32_t result;  // report bytes, not data bytes
    };
    // Each report carries its length minus one id byte as data, and the result counts whole report
    // bytes. At length 65, 100 bytes need ceil(100/64) = 2 reports, so 2*65 = 130. At length 2
    // each report holds one byte, so 3 bytes take 3 reports, 6. Lengths 1 and 0 leave no room for
    // data and send nothing.
    const Case cases[] = {
        {65, 100, 2, 130}, {65, 0, 0, 0},    {65, 64, 1, 65}, {65, 65, 2, 130},
        {129, 200, 2, 258}, {2, 3, 3, 6},     {1, 10, 0, 0},   {0, 10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.reportLength << ", count " << c.count);
        // Each case gets a fresh list and device; the device is removed and pumped away at the end
        // so the next case finds only its own.
        uCommDevice::THidDeviceAssist list(hid);
        const std::string path = fake->AddDevice(Device(0x04B4, 0x1008, c.reportLength));
        hid->Pump();
        auto entry = list.FindDevice(0x04B4, 0x1008);
        ASSERT_TRUE(entry);
        std::string why;
        ASSERT_TRUE(entry->CheckOut(*fake, why)) << why;
        // Recorded writes are cleared so that only the reports from the Write below are counted.
        fake->ClearWrites();

        const Bytes data = Counting(c.count);
        EXPECT_EQ(entry->Write(data.data(), static_cast<std::int32_t>(data.size())), c.result);
        const auto reports = fake->Writes(path);
        ASSERT_EQ(reports.size(), c.reports);
        Bytes carried;
        for (const Bytes& r : reports) {
            ASSERT_EQ(r.size(), c.reportLength);
            EXPECT_EQ(r[0], 0);  // report id
            carried.insert(carried.end(), r.begin() + 1, r.end());
        }
        // The data in order, then zeros up to the end of the last report.
        Bytes expected = data;
        expected.resize(carried.size(), 0);
        EXPECT_EQ(carried, expected);
        fake->RemoveDevice(path);
        hid->Pump();
    }
}

TEST_F(HidListTest, FailedReportsAddNothing) {
    uCommDevice::THidDeviceAssist list(hid);
    const std::string path = fake->AddDevice(Device(0x04B4, 0x1008));
    hid->Pump();
    auto entry = list.FindDevice(0x04B4, 0x1008);
    std::string why;
    ASSERT_TRUE(entry->CheckOut(*fake, why));
    const Bytes data = Counting(100);
    fake->SetWriteFault(path, platform::FakeHidController::WriteFault::Fail);
    EXPECT_EQ(entry->Write(data.data(), 100), 0);
    fake->SetWriteFault(path, platform::FakeHidController::WriteFault::Short);
    // The 100 bytes need two 65-byte reports; with each written as 64 bytes, the result is 2*64 =
    // 128.
    EXPECT_EQ(entry->Write(data.data(), 100), 128);  // each report one byte short
    // The device leaves during the first report: nothing more is sent.
    fake->SetWriteFault(path, platform::FakeHidController::WriteFault::Gone);
    EXPECT_EQ(entry->Write(data.data(), 100), 0);
    EXPECT_FALSE(entry->Present());
}

TEST_F(HidListTest, InputReportsReachThePipeInOrderWhateverTheirLength) {
    uHidAssist::THidDeviceAssist list(hid);
    list.AddFilter(0x04B4, 0x1008);
    const std::string path = fake->AddDevice(Device(0x04B4, 0x1008));
    hid->Pump();
    auto entry = list.GetDevice(0);
    ASSERT_TRUE(entry);

    // A full report, a short one, an empty one, a numbered one and one longer
    // than the device's reports: the data of each, in order, no report ids.
    const std::vector<std::pair<std::uint8_t, Bytes>> reports = {
        {0, Bytes(64, 'a')}, {0, Bytes(10, 'b')}, {0, {}}, {7, Bytes(3, 'c')}, {0, Bytes(200, 'd')}};
    Bytes expected;
    for (const auto& [id, data] : reports) {
        ASSERT_TRUE(fake->InjectInput(path, id, data));
        expected.insert(expected.end(), data.begin(), data.end());
    }
    hid->Pump();
    EXPECT_EQ(ReadAll(*entry), expected);

    // A full pipe keeps what fits and drops the rest.
    for (int i = 0; i < 600; ++i) fake->InjectInput(path, 0, Bytes(64, static_cast<std::uint8_t>(i)));
    // 600 reports of 64 bytes each are pumped in at once, far more than the pipe holds.
    hid->Pump();
    const Bytes held = ReadAll(*entry);
    ASSERT_EQ(held.size(), static_cast<std::size_t>(TPipe::Capacity));
    EXPECT_EQ(held.front(), 0);
    // Byte k of what is held came from report k/64, whose bytes all equal that report's index, so
    // the last held byte is (Capacity-1)/64.
    EXPECT_EQ(held.back(), static_cast<std::uint8_t>((TPipe::Capacity - 1) / 64));

    fake->InjectInput(path, 0, Bytes(5, 'e'));
    hid->Pump();
    // Clear empties the pipe, including the five bytes just pumped in.
    entry->Clear();
    EXPECT_TRUE(ReadAll(*entry).empty());
}

TEST_F(HidListTest, BothListsFollowPlugAndUnplugAndOldEntriesFailCleanly) {
    // every has no filter and lists all devices, own lists only 0x04B4:0x1008, and both are fed by
    // the same hid system.
    uCommDevice::THidDeviceAssist every(hid);
    uHidAssist::THidDeviceAssist own(hid);
    own.AddFilter(0x04B4, 0x1008);
    int changes = 0;
    every.OnChange = [&](TObject* sender) {
        EXPECT_EQ(sender, &every);
        ++changes;
    };

    const std::string mouse = fake->AddDevice(Device(0x046D, 0xC077));
    const std::string ours = fake->AddDevice(Device(0x04B4, 0x1008));
    EXPECT_EQ(own.Count(), 0);  // nothing until a device change
    // The first pump runs a device change: every's OnChange fires once, and own announces one
    // update through the application events.
    hid->Pump();
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0], &own);
    EXPECT_EQ(every.Count(), 2);
    ASSERT_EQ(own.Count(), 1);
    // An index outside 0 to Count-1 gives an empty pointer.
    EXPECT_FALSE(own.GetDevice(-1));
    EXPECT_FALSE(own.GetDevice(1));
    auto entry = own.GetDevice(0);
    EXPECT_EQ(entry->VendorID, 0x04B4);
    EXPECT_EQ(entry->ProductID, 0x1008);
    EXPECT_EQ(entry->ProductName, "device");
    EXPECT_TRUE(entry->Present());
    EXPECT_EQ(every.FindDevice(0x046D, 0xC077)->Info().path, mouse);
    EXPECT_FALSE(every.FindDevice(0x046D, 0x1008));

    // Any device change rebuilds the lists from nothing: an entry held from
    // before stops working although its device is still there.
    fake->InjectInput(ours, 0, Bytes(4, 'x'));
    // Input for the device was injected just before this rebuild, and the old entry below still
    // reads nothing.
    fake->AddDevice(Device(0x1234, 0x5678));
    hid->Pump();
    EXPECT_EQ(updates.size(), 1u);  // a device of another kind is no news
    // every sees the third device, and its OnChange runs here for the second of the three changes
    // counted at the end.
    EXPECT_EQ(every.Count(), 3);
    ASSERT_EQ(own.Count(), 1);
    EXPECT_NE(own.GetDevice(0), entry);
    EXPECT_FALSE(entry->Present());
    const Bytes data(10, 'y');
    fake->ClearWrites();
    EXPECT_EQ(entry->Write(data.data(), 10), 0);
    EXPECT_TRUE(fake->Writes(ours).empty());
    std::uint8_t b;
    EXPECT_EQ(entry->Read(&b, 1), 0);
    // Even data handed to the stale entry directly does not reach its pipe.
    entry->DoData(0, data.data(), data.size());
    EXPECT_EQ(entry->Read(&b, 1), 0);
    entry->Clear();
    std::string why;
    EXPECT_FALSE(entry->CheckOut(*fake, why));
    // The new entry works.
    EXPECT_EQ(own.GetDevice(0)->Write(data.data(), 10), 65);
    EXPECT_EQ(fake->Writes(ours).size(), 1u);

    // Unplugged: gone from both lists, and the change announced again.
    entry = own.GetDevice(0);
    fake->RemoveDevice(ours);
    EXPECT_FALSE(entry->Present());  // before the change runs
    EXPECT_EQ(entry->Write(data.data(), 10), 0);
    hid->Pump();
    EXPECT_EQ(own.Count(), 0);
    EXPECT_FALSE(every.FindDevice(0x04B4, 0x1008));
    EXPECT_EQ(updates.size(), 2u);
    // Three changes: the first pump, the third device and the unplug.
    EXPECT_EQ(changes, 3);
    // No log line, since every device in this test opened.
    EXPECT_TRUE(log.empty());
}

TEST_F(HidListTest, OnlyTheFilteredKindArrivingOrLeavingIsAnnounced) {
    uHidAssist::THidDeviceAssist own(hid);
    own.AddFilter(0x04B4, 0x1008);
    std::string mouse, ours, keyboard;
    struct Step {
        const char* name;
        std::function<void()> act;
        std::size_t updates;  // announced so far
    };
    // Each step acts and then pumps once, and updates counts own's announcements. In these steps
    // the count rises only when a 0x04B4:0x1008 device arrives, leaves or opens after failing.
    // This includes the device coming back under the same path between two pumps.
    const Step steps[] = {
        {"the first change, with nothing plugged in", [&] { hid->DeviceChange(); }, 1},
        {"a mouse arrives", [&] { mouse = fake->AddDevice(Device(0x046D, 0xC077)); }, 1},
        {"the device arrives", [&] { ours = fake->AddDevice(Device(0x04B4, 0x1008)); }, 2},
        {"a keyboard arrives", [&] { keyboard = fake->AddDevice(Device(0x046D, 0xC31C)); }, 2},
        {"the mouse leaves", [&] { fake->RemoveDevice(mouse); }, 2},
        {"another device of the same maker arrives", [&] { fake->AddDevice(Device(0x04B4, 0x1009)); }, 2},
        {"the device leaves", [&] { fake->RemoveDevice(ours); }, 3},
        {"the keyboard leaves", [&] { fake->RemoveDevice(keyboard); }, 3},
        {"the device comes back without permission",
         [&] {
             ours = fake->AddDevice(Device(0x04B4, 0x1008));
             // The device is found but fails to open, and the step still counts as news.
             fake->SetOpenError(ours, platform::HidError::PermissionDenied);
         },
         4},
        {"a mouse arrives meanwhile", [&] { mouse = fake->AddDevice(Device(0x046D, 0xC077)); }, 4},
        {"the device opens now", [&] { fake->SetOpenError(ours, platform::HidError::None); hid->DeviceChange(); }, 5},
        {"the device leaves and comes back under its node before the next pump",
         [&] {
             fake->RemoveDevice(ours);
             platform::HidDeviceInfo again = Device(0x04B4, 0x1008);
             again.path = ours;
             // AddDevice keeps a path given in the info, so the node returns under the same name.
             EXPECT_EQ(fake->AddDevice(again), ours);
         },
         6},
        {"a mouse leaves", [&] { fake->RemoveDevice(mouse); }, 6},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        hid->Pump();
        EXPECT_EQ(updates.size(), step.updates);
    }
    // The open failure was told once, with the change that found it.
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(HidListTest, FilterPairsPickTheDevicesOnce) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> filter;
        std::vector<std::uint16_t> vendors;  // of the entries, in order
    };
    // Filter entries are decimal text: "1204" is 0x04B4, "4104" is 0x1008 and "8192" is 0x2000. A
    // repeated pair still lists its device once. "0x4b4" is not decimal, so it reads as vendor 0
    // and picks the third device.
    const Case cases[] = {
        {"no filter: every device", {}, {0x04B4, 0x04B4, 0x0000}},
        {"the program's pair", {{"1204", "4104"}}, {0x04B4}},
        {"the same pair twice", {{"1204", "4104"}, {"1204", "4104"}}, {0x04B4}},
        {"text that is no number counts as 0", {{"0x4b4", "4104"}}, {0x0000}},
        {"two pairs", {{"1204", "8192"}, {"1204", "4104"}}, {0x04B4, 0x04B4}},
    };
    fake->AddDevice(Device(0x04B4, 0x1008));
    fake->AddDevice(Device(0x04B4, 0x2000));
    fake->AddDevice(Device(0x0000, 0x1008));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uHidAssist::THidDeviceAssist list(hid);
        for (const auto& [key, value] : c.filter) list.Filter.Add(key, value);
        // RaiseInitialChange builds the list at once without a pump, so each case sees the devices
        // added above.
        list.RaiseInitialChange();
        std::vector<std::uint16_t> vendors;
        for (const auto& e : list.Devices()) vendors.push_back(static_cast<std::uint16_t>(e->VendorID));
        EXPECT_EQ(vendors, c.vendors);
    }
}

TEST_F(HidListTest, ADeviceWithoutPermissionIsLeftOutAndExplained) {
    uHidAssist::THidDeviceAssist own(hid);
    own.AddFilter(0x04B4, 0x1008);
    const std::string path = fake->AddDevice(Device(0x04B4, 0x1008));
    fake->SetOpenError(path, platform::HidError::PermissionDenied);
    hid->Pump();
    EXPECT_EQ(own.Count(), 0);
    // The failure is kept in OpenFailures, and the same text goes to the log with own as sender.
    // It names the device as lowercase vendor:product hex along with the rules file path.
    ASSERT_EQ(own.OpenFailures().size(), 1u);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], own.OpenFailures()[0]);
    EXPECT_EQ(logSenders[0], &own);
    EXPECT_NE(log[0].find("04b4:1008"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("data/udev/70-upgrade-usbhid.rules"), std::string::npos) << log[0];
    EXPECT_EQ(updates.size(), 1u);  // the change is still announced

    // Once the rule is in place and the device comes again, it is listed.
    fake->SetOpenError(path, platform::HidError::None);
    // Rebuilding once the open works lists the device, empties OpenFailures and adds no log line.
    own.RaiseInitialChange();
    EXPECT_EQ(own.Count(), 1);
    EXPECT_TRUE(own.OpenFailures().empty());
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(HidListTest, ProcessWideListIsCreatedAndFreedExplicitly) {
    EXPECT_EQ(HidDeviceAssist, nullptr);
    uHidAssist::THidDeviceAssist* list = CreateHidDeviceAssist(hid);
    ASSERT_NE(list, nullptr);
    // A second create returns the same list rather than a new one.
    EXPECT_EQ(CreateHidDeviceAssist(hid), list);
    // The created list comes with one filter pair, decimal 1204 and 4104 (0x04B4:0x1008), so the
    // 0x1009 device below is left out.
    ASSERT_EQ(list->Filter.Count(), 1);
    EXPECT_EQ(list->Filter.Keys()[0], "1204");
    EXPECT_EQ(list->Filter.Values()[0], "4104");
    fake->AddDevice(Device(0x04B4, 0x1008));
    fake->AddDevice(Device(0x04B4, 0x1009));
    list->RaiseInitialChange();
    EXPECT_EQ(list->Count(), 1);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0], list);
    // Freeing resets the global to null, after which no list receives device changes.
    FreeHidDeviceAssist();
    EXPECT_EQ(HidDeviceAssist, nullptr);
    hid->Pump();  // a change after the list is gone reaches nobody
    EXPECT_EQ(updates.size(), 1u);
}

}  // namespace
