#include "link/uHidAssist.h"

#include <algorithm>
#include <charconv>

namespace uHidAssist {

namespace {

// Decimal text as a number; 0 for anything else.
std::int32_t DecimalOrZero(const std::string& Text) {
    std::int32_t value = 0;
    const char* first = Text.data();
    const char* last = first + Text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    return (error == std::errc() && end == last) ? value : 0;
}

}  // namespace

THidDevice::THidDevice(const platform::HidDeviceInfo& Info, std::shared_ptr<const bool> ListBusy)
    : uCommDevice::THidDevice(Info), FListBusy(std::move(ListBusy)) {}

THidDeviceAssist::THidDeviceAssist(std::shared_ptr<uCommDevice::THidSystem> System)
    : THidDeviceList(std::move(System)) {}

void THidDeviceAssist::AddFilter(std::int32_t VendorID, std::int32_t ProductID) {
    Filter.Add(std::to_string(VendorID), std::to_string(ProductID));
}

std::shared_ptr<THidDevice> THidDeviceAssist::GetDevice(std::int32_t Index) const {
    if (Index < 0 || Index >= Count()) return nullptr;
    // Every entry of this list is made by EnumerateDevice below.
    return std::static_pointer_cast<THidDevice>(Devices()[static_cast<std::size_t>(Index)]);
}

bool THidDeviceAssist::Matches(const platform::HidDeviceInfo& Info) const {
    if (Filter.Count() == 0) return true;
    for (std::size_t i = 0; i < Filter.Keys().size(); ++i) {
        if (DecimalOrZero(Filter.Keys()[i]) == Info.vendorId && DecimalOrZero(Filter.Values()[i]) == Info.productId) {
            return true;
        }
    }
    return false;
}

void THidDeviceAssist::Rebuilding() {
    // A device that leaves and comes back under the same node between two
    // pumps (as one switching to its boot mode may) looks unchanged to the
    // comparison below; its old entry knows it left.
    for (const auto& entry : Devices()) {
        if (!entry->Present()) FLeft = true;
    }
}

void THidDeviceAssist::Emptied() {
    FOpenFailures.clear();
    FSeen.clear();
}

void THidDeviceAssist::EnumerateDevice(const platform::HidDeviceInfo& Info) {
    if (!Matches(Info)) return;
    auto entry = std::make_shared<THidDevice>(Info, BusyFlag());
    std::string failure;
    if (!entry->CheckOut(System().Controller(), failure)) {
        FOpenFailures.push_back(std::move(failure));
        FSeen.push_back({Info.path, false});
        return;
    }
    FSeen.push_back({Info.path, true});
    Append(std::move(entry));
}

void THidDeviceAssist::Changed() {
    // Every hidraw node's arrival rebuilds the list; only the filtered kind
    // arriving or leaving is news, since the reaction to it closes the link
    // under whatever runs.
    if (FAnnouncedOnce && FSeen == FAnnounced && !FLeft) return;
    FAnnouncedOnce = true;
    FLeft = false;
    FAnnounced = FSeen;
    if (CommApplication == nullptr) return;
    for (const std::string& failure : std::vector<std::string>(FOpenFailures)) {
        try {
            CommApplication->Log(this, failure);
        } catch (...) {
            // A failing log listener must not keep the change from the others.
        }
    }
    CommApplication->DoUpdate(this);
}

}  // namespace uHidAssist

uHidAssist::THidDeviceAssist* HidDeviceAssist = nullptr;

uHidAssist::THidDeviceAssist* CreateHidDeviceAssist(std::shared_ptr<uCommDevice::THidSystem> System) {
    if (HidDeviceAssist == nullptr && System) {
        HidDeviceAssist = new uHidAssist::THidDeviceAssist(std::move(System));
        HidDeviceAssist->AddFilter(uHidAssist::THidDeviceAssist::DeviceVendorID,
                                   uHidAssist::THidDeviceAssist::DeviceProductID);
    }
    return HidDeviceAssist;
}

void FreeHidDeviceAssist() {
    delete HidDeviceAssist;
    HidDeviceAssist = nullptr;
}
