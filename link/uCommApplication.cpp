#include "link/uCommApplication.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <unordered_map>

#include "link/WindowsSysVersion.h"
#include "platform/Clock.h"
#include "platform/ini/IniFile.h"

// --- Message pump ------------------------------------------------------------

namespace msgpump {

namespace {
TMessagePump& InstalledPump() {
    static TMessagePump pump;
    return pump;
}
}  // namespace

void SetMessagePump(TMessagePump Pump) { InstalledPump() = std::move(Pump); }

void ProcessMessages() {
    // A copy, so that a pump that installs another pump stays alive meanwhile.
    TMessagePump pump = InstalledPump();
    if (pump) pump();
}

ScopedMessagePump::ScopedMessagePump(TMessagePump Pump) : FPrevious(InstalledPump()) {
    SetMessagePump(std::move(Pump));
}

ScopedMessagePump::~ScopedMessagePump() { SetMessagePump(std::move(FPrevious)); }

}  // namespace msgpump

// --- TCommQuery --------------------------------------------------------------

TCommQuery::~TCommQuery() { SetCommConnection(nullptr); }

void TCommQuery::SetCommConnection(TCommConnection* Value) {
    if (FCommConnection != nullptr) FCommConnection->RemoveQuery(this);
    FCommConnection = nullptr;
    if (Value != nullptr) Value->AddQuery(this);
}

std::int32_t TCommQuery::Write(const void* Buffer, std::int32_t Count) { return FTxPipe.Write(Buffer, Count); }

std::int32_t TCommQuery::Read(void* Buffer, std::int32_t Count) { return FRxPipe.Read(Buffer, Count); }

void TCommQuery::Clear() {
    FTxPipe.Clear();
    FRxPipe.Clear();
}

// --- Worker threads ----------------------------------------------------------

TCommThread::TCommThread(TCommConnection& Owner) : FOwner(Owner) {}

TCommThread::~TCommThread() { Stop(); }

void TCommThread::Start() {
    if (!FThread.joinable()) FThread = std::thread([this] { Execute(); });
}

void TCommThread::Stop() {
    {
        std::lock_guard<std::mutex> lock(FStopLock);
        FStopRequested = true;
    }
    FStopSignal.notify_all();
    if (FThread.joinable()) FThread.join();
}

bool TCommThread::WaitForStop(std::uint32_t Ms) {
    // Workers pace themselves on real time and never on the program's clock:
    // a background thread that moved a test's virtual clock would make the
    // main thread's time-outs depend on thread scheduling. Waiting on the
    // stop signal also lets a stop cut a pause short.
    std::unique_lock<std::mutex> lock(FStopLock);
    return FStopSignal.wait_for(lock, std::chrono::milliseconds(Ms), [this] { return FStopRequested; });
}

std::uint32_t TCommThread::PauseMs() const {
    const std::int32_t kind = FOwner.FDevice->DevInfo().DevType;
    if (kind == static_cast<std::int32_t>(TDevType::Serial) || kind == static_cast<std::int32_t>(TDevType::UDP)) {
        return WorkerPauseMs(WinVersion);
    }
    return 0;  // UDP from any sender is paced by its receive time-out
}

// Derived destructors stop the thread while their Execute can still run.
TWriteThread::~TWriteThread() { Stop(); }
TReadThread::~TReadThread() { Stop(); }

void TWriteThread::Execute() {
    std::array<std::uint8_t, TCommConnection::ChunkSize> buffer{};
    TBaseDevice& device = *FOwner.FDevice;
    const std::uint32_t pause = PauseMs();
    for (;;) {
        if (WaitForStop(5)) return;
        for (std::size_t i = 0;; ++i) {
            {
                std::lock_guard<std::mutex> lock(FOwner.FQueriesLock);
                if (FOwner.QueryAt(i) == nullptr) break;
            }
            if (pause != 0 && WaitForStop(pause)) return;
            std::int32_t n = 0;
            {
                std::lock_guard<std::mutex> lock(FOwner.FQueriesLock);
                TCommQuery* query = FOwner.QueryAt(i);
                if (query == nullptr) break;
                buffer.fill(0);
                n = query->TxPipe().Read(buffer.data(), TCommConnection::ChunkSize);
            }
            // Bytes taken from the pipe are not put back; the protocol's
            // retries cover a failed send.
            if (n > 0) device.Write(buffer.data(), n);
        }
    }
}

void TReadThread::Execute() {
    std::array<std::uint8_t, TCommConnection::ChunkSize> buffer{};
    TBaseDevice& device = *FOwner.FDevice;
    const std::uint32_t pause = PauseMs();
    for (;;) {
        if (WaitForStop(5)) return;
        if (pause != 0 && WaitForStop(pause)) return;
        buffer.fill(0);
        const std::int32_t n = device.Read(buffer.data(), TCommConnection::ChunkSize);
        if (n <= 0) continue;
        std::lock_guard<std::mutex> lock(FOwner.FQueriesLock);
        // Each query takes what fits; the rest is lost for that query.
        for (TCommQuery* query : FOwner.FQueries) query->RxPipe().Write(buffer.data(), n);
    }
}

// --- TCommConnection ---------------------------------------------------------

TCommConnection::TCommConnection() : FDevice(std::make_unique<TBaseDevice>()) {}

TCommConnection::~TCommConnection() {
    Close();
    std::lock_guard<std::mutex> lock(FQueriesLock);
    for (TCommQuery* query : FQueries) query->FCommConnection = nullptr;
    FQueries.clear();
}

std::unique_ptr<TBaseDevice> TCommConnection::CreateDevice(std::int32_t DevType) {
    switch (static_cast<TDevType>(DevType)) {
        case TDevType::Serial: return std::make_unique<TSerialDevice>();
        case TDevType::UDP: return std::make_unique<TUDPDevice>();
        case TDevType::UDPEx: return std::make_unique<TUDPDeviceEx>();
        default: return nullptr;
    }
}

void TCommConnection::SetDeviceFactory(TDeviceFactory Factory) { FFactory = std::move(Factory); }

bool TCommConnection::Open(const TCommSettings& Settings) {
    FSettings = Settings;
    uCommDevice::TDeviceInfo info = uCommDevice::ToDeviceInfo(Settings);
    if (FOpened) Close();
    StopThreads();  // also threads started without an open link

    // Only the three serial and UDP kinds have a transport here; any other
    // kind fails rather than reopening whatever transport came before.
    std::unique_ptr<TBaseDevice> device;
    FKindError.clear();
    if (Settings.DevType >= static_cast<std::int32_t>(TDevType::Serial) &&
        Settings.DevType <= static_cast<std::int32_t>(TDevType::UDPEx)) {
        device = FFactory ? FFactory(Settings.DevType) : CreateDevice(Settings.DevType);
    } else {
        FKindError = "Link kind " + std::to_string(Settings.DevType) + " is neither a serial port nor UDP.";
    }
    FDevice->Close();
    FDevice = device ? std::move(device) : std::make_unique<TBaseDevice>();
    FDevice->Open(std::move(info));
    FOpened = FDevice->Active();
    if (FOpened) StartThreads();
    return FOpened;
}

std::string TCommConnection::LastError() const {
    return FKindError.empty() ? FDevice->LastError() : FKindError;
}

void TCommConnection::FlushTransmit() {
    if (!FWriteThread) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FlushLimitMs);
    for (;;) {
        std::int32_t held = 0;
        {
            std::lock_guard<std::mutex> lock(FQueriesLock);
            for (TCommQuery* query : FQueries) held += query->TxPipe().Count();
        }
        // A chunk the thread has taken is sent before it looks at its stop
        // request, so empty pipes are enough.
        if (held == 0 || std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool TCommConnection::Close() {
    if (FOpened) FlushTransmit();
    StopThreads();
    if (FOpened) FDevice->Close();
    FOpened = false;
    ClearQueries();
    return FOpened;
}

std::int32_t TCommConnection::AddQuery(TCommQuery* Query) {
    if (Query == nullptr) return -1;
    if (Query->FCommConnection != nullptr && Query->FCommConnection != this) {
        Query->FCommConnection->RemoveQuery(Query);
    }
    std::lock_guard<std::mutex> lock(FQueriesLock);
    Query->FCommConnection = this;
    auto it = std::find(FQueries.begin(), FQueries.end(), Query);
    if (it == FQueries.end()) it = FQueries.insert(FQueries.end(), Query);
    return static_cast<std::int32_t>(it - FQueries.begin());
}

void TCommConnection::RemoveQuery(TCommQuery* Query) {
    std::lock_guard<std::mutex> lock(FQueriesLock);
    auto it = std::find(FQueries.begin(), FQueries.end(), Query);
    if (it == FQueries.end()) return;
    FQueries.erase(it);
    if (Query->FCommConnection == this) Query->FCommConnection = nullptr;
}

void TCommConnection::ClearQueries() {
    std::lock_guard<std::mutex> lock(FQueriesLock);
    for (TCommQuery* query : FQueries) query->Clear();
}

std::int32_t TCommConnection::QueryCount() const {
    std::lock_guard<std::mutex> lock(FQueriesLock);
    return static_cast<std::int32_t>(FQueries.size());
}

TCommQuery* TCommConnection::QueryAt(std::size_t Index) const {
    return Index < FQueries.size() ? FQueries[Index] : nullptr;
}

void TCommConnection::StartThreads() {
    if (!FWriteThread) {
        FWriteThread = std::make_unique<TWriteThread>(*this);
        FWriteThread->Start();
    }
    if (!FReadThread) {
        FReadThread = std::make_unique<TReadThread>(*this);
        FReadThread->Start();
    }
}

void TCommConnection::StopThreads() {
    FWriteThread.reset();
    FReadThread.reset();
}

// --- TCommApplication --------------------------------------------------------

TCommApplication* CommApplication = nullptr;

TCommApplication* CreateCommApplication(std::shared_ptr<uCommDevice::THidSystem> Hid) {
    if (CommApplication == nullptr) {
        CommApplication = new TCommApplication(Hid ? std::make_unique<TUSBDevice>(std::move(Hid)) : nullptr);
    }
    return CommApplication;
}

void FreeCommApplication() {
    delete CommApplication;
    CommApplication = nullptr;
}

namespace {

std::string ProgramFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec || dir.empty()) dir = fs::current_path(ec);
    std::string text = dir.string();
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

}  // namespace

TCommApplication::TCommApplication(std::unique_ptr<TUSBTransport> USBDevice)
    : AppDir(ProgramFolder()),
      FConnection(std::make_unique<TCommConnection>()),
      FQuery(std::make_unique<TCommQuery>()),
      FUSBDevice(std::move(USBDevice)) {
    FQuery->SetCommConnection(FConnection.get());
    msgpump::ProcessMessages();
}

TCommApplication::~TCommApplication() {
    try {
        Close();
    } catch (...) {
        // A closing handler that fails must not end the program here.
    }
    for (const TListenerEntry& entry : FListeners) entry.Listener->FApp = nullptr;
    FListeners.clear();
    FQuery.reset();
    FConnection.reset();
    FUSBDevice.reset();
}

bool TCommApplication::Open(const TCommSettings& Settings) {
    FSettings = Settings;
    FOpened = FConnection->Open(Settings);
    if (FOpened) DoOpen(this);
    return FOpened;
}

bool TCommApplication::OpenUSB(std::int32_t VendorID, std::int32_t ProductID) {
    FSettings.DevType = static_cast<std::int32_t>(TDevType::USB);
    FOpened = false;
    if (FUSBDevice) {
        FUSBDevice->OpenDevice(VendorID, ProductID);
        FOpened = FUSBDevice->Active();
    }
    if (FOpened) DoOpen(this);
    return FOpened;
}

void TCommApplication::Close() {
    FConnection->Close();
    FOpened = false;
    if (FUSBDevice) FUSBDevice->Close();
    DoClose(this);
}

std::string TCommApplication::LastError() const {
    if (FSettings.DevType == static_cast<std::int32_t>(TDevType::USB)) {
        return FUSBDevice ? FUSBDevice->LastError() : std::string{};
    }
    return FConnection->LastError();
}

bool TCommApplication::LineLost() const {
    if (FSettings.DevType == static_cast<std::int32_t>(TDevType::USB)) return false;
    return FOpened && FConnection->LineLost();
}

bool TCommApplication::IsOpen() {
    if (FSettings.DevType == static_cast<std::int32_t>(TDevType::USB)) {
        FOpened = FUSBDevice && FUSBDevice->Active();
    }
    return FOpened;
}

std::int32_t TCommApplication::Write(const void* Buffer, std::int32_t Count) {
    if (!FOpened) return 0;
    if (FSettings.DevType == static_cast<std::int32_t>(TDevType::USB)) {
        return FUSBDevice ? FUSBDevice->Write(Buffer, Count) : 0;
    }
    return FQuery->Write(Buffer, Count);
}

std::int32_t TCommApplication::Read(void* Buffer, std::int32_t Count) {
    if (!FOpened) return 0;
    if (FSettings.DevType == static_cast<std::int32_t>(TDevType::USB)) {
        return FUSBDevice ? FUSBDevice->Read(Buffer, Count) : 0;
    }
    return FQuery->Read(Buffer, Count);
}

void TCommApplication::ClearBuffers() {
    FQuery->Clear();
    if (FUSBDevice) FUSBDevice->Clear();
}

void TCommApplication::Delay(std::uint32_t Milliseconds) {
    const std::uint64_t start = platform::NowMs();
    do {
        platform::SleepMs(20);
        msgpump::ProcessMessages();
    } while (platform::NowMs() - start <= Milliseconds);
}

void TCommApplication::SetBusyIndicator(TBusyIndicator Indicator) { FBusyIndicator = std::move(Indicator); }

void TCommApplication::ShowBusy(void* AForm, bool ABusy, bool AEnabled) {
    if (FBusyIndicator) {
        TBusyRequest request;
        request.Form = AForm;
        request.Busy = ABusy;
        request.Enabled = AEnabled;
        request.Color = BusyColor;
        request.Caption = BusyCaption;
        FBusyIndicator(request);
    }
    msgpump::ProcessMessages();
}

void TCommApplication::AddListener(TCommApplicationEvents* Listener) {
    FListeners.push_back({Listener, FNextSerial++});
}

void TCommApplication::RemoveListener(TCommApplicationEvents* Listener) {
    for (auto it = FListeners.rbegin(); it != FListeners.rend(); ++it) {
        if (it->Listener == Listener) {
            FListeners.erase(std::next(it).base());
            return;
        }
    }
}

bool TCommApplication::StillListening(const TListenerEntry& Entry) const {
    return std::any_of(FListeners.begin(), FListeners.end(), [&](const TListenerEntry& e) {
        return e.Listener == Entry.Listener && e.Serial == Entry.Serial;
    });
}

template <class Call>
void TCommApplication::FanOut(Call&& CallOne, bool SwallowErrors) {
    // A snapshot: handlers and the pump may add or remove listeners.
    const std::vector<TListenerEntry> snapshot = FListeners;
    for (const TListenerEntry& entry : snapshot) {
        if (!StillListening(entry)) continue;
        if (!SwallowErrors) {
            CallOne(*entry.Listener);
            msgpump::ProcessMessages();
            continue;
        }
        try {
            CallOne(*entry.Listener);
            msgpump::ProcessMessages();
        } catch (...) {
            // A failing progress or device-change handler must not keep the
            // other listeners from hearing of it.
        }
    }
}

// Each handler is copied before the call, so a listener that frees itself
// inside its own handler does not pull the callable out from under it.
void TCommApplication::Log(TObject* Sender, const std::string& sLog) {
    FanOut([&](TCommApplicationEvents& l) { if (TOnLog f = l.OnLog) f(Sender, sLog); }, false);
}

void TCommApplication::DoState(TObject* Sender, std::int32_t AState) {
    FanOut([&](TCommApplicationEvents& l) { if (TOnState f = l.OnState) f(Sender, AState); }, false);
}

void TCommApplication::DoUpdate(TObject* Sender) {
    FanOut([&](TCommApplicationEvents& l) { if (TOnUpdate f = l.OnUpdate) f(Sender); }, true);
}

void TCommApplication::DoOpen(TObject* Sender) {
    FanOut([&](TCommApplicationEvents& l) { if (TOnOpen f = l.OnOpen) f(Sender); }, false);
}

void TCommApplication::DoClose(TObject* Sender) {
    FanOut([&](TCommApplicationEvents& l) { if (TOnClose f = l.OnClose) f(Sender); }, false);
}

// --- TCommApplicationEvents --------------------------------------------------

TCommApplicationEvents::TCommApplicationEvents(TCommApplication* App) : FApp(App) {
    if (FApp != nullptr) FApp->AddListener(this);
}

TCommApplicationEvents::~TCommApplicationEvents() {
    if (FApp != nullptr) FApp->RemoveListener(this);
}

// --- TKeyValueList -----------------------------------------------------------

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

std::string LowerText(std::string s) {
    for (char& c : s) c = LowerAscii(c);
    return s;
}

}  // namespace

void TKeyValueList::Add(const std::string& Key, const std::string& Value) {
    FKeys.push_back(Key);
    FValues.push_back(Value);
}

void TKeyValueList::AddPair(const std::string& Text) {
    const std::size_t eq = Text.find('=');
    if (eq == std::string::npos) {
        Add(std::string(), Text);
    } else {
        Add(Text.substr(0, eq), Text.substr(eq + 1));
    }
}

void TKeyValueList::Clear() {
    FKeys.clear();
    FValues.clear();
    FCursor = -1;
}

std::string TKeyValueList::GetKey() const {
    return (FCursor >= 0 && FCursor < Count()) ? FKeys[static_cast<std::size_t>(FCursor)] : std::string();
}

std::string TKeyValueList::GetValue() const {
    return (FCursor >= 0 && FCursor < Count()) ? FValues[static_cast<std::size_t>(FCursor)] : std::string();
}

std::int32_t TKeyValueList::IndexOfKey(const std::string& Key) {
    FCursor = -1;
    for (std::size_t i = 0; i < FKeys.size(); ++i) {
        if (SameText(FKeys[i], Key)) {
            FCursor = static_cast<std::int32_t>(i);
            break;
        }
    }
    return FCursor;
}

std::int32_t TKeyValueList::IndexOfValue(const std::string& Value) {
    FCursor = -1;
    for (std::size_t i = 0; i < FValues.size(); ++i) {
        if (SameText(FValues[i], Value)) {
            FCursor = static_cast<std::int32_t>(i);
            break;
        }
    }
    return FCursor;
}

void TKeyValueList::LoadFromIni(const std::string& FileName, const std::string& Section) {
    std::error_code ec;
    if (!std::filesystem::exists(FileName, ec)) return;
    Clear();
    const platform::ini::IniFile ini(FileName);
    // Every name is listed; a repeated name reads the value of its first
    // line, as a lookup by name does.
    std::unordered_map<std::string, std::string> firstValue;
    for (auto& [key, value] : ini.ReadSectionValues(Section)) {
        const std::string folded = LowerText(key);
        if (firstValue.find(folded) == firstValue.end()) firstValue.emplace(folded, value);
        FKeys.push_back(key);
    }
    for (const std::string& key : FKeys) FValues.push_back(firstValue[LowerText(key)]);
    FCursor = FKeys.empty() ? -1 : 0;
}

// --- Conversion routines -----------------------------------------------------

namespace {

bool HasHexPrefix(const std::string& S) { return S.size() >= 2 && S[0] == '0' && (S[1] == 'x' || S[1] == 'X'); }

// Optional blanks, an optional sign and decimal digits, within 32 bits.
std::int32_t DecimalOrDefault(const std::string& S, std::int32_t Default) {
    std::size_t i = 0;
    while (i < S.size() && S[i] == ' ') ++i;
    bool negative = false;
    if (i < S.size() && (S[i] == '+' || S[i] == '-')) negative = S[i++] == '-';
    if (i == S.size()) return Default;
    std::int64_t value = 0;
    for (; i < S.size(); ++i) {
        if (S[i] < '0' || S[i] > '9') return Default;
        value = value * 10 + (S[i] - '0');
        if (value > 2147483648LL) return Default;
    }
    if (negative) value = -value;
    if (value > 2147483647LL) return Default;
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::uint8_t HexCharToNibble(char C) {
    if (C >= '0' && C <= '9') return static_cast<std::uint8_t>(C - '0');
    if (C >= 'A' && C <= 'F') return static_cast<std::uint8_t>(C - 'A' + 10);
    if (C >= 'a' && C <= 'f') return static_cast<std::uint8_t>(C - 'a' + 10);
    return 0;
}

std::uint8_t HexStrToByte(const std::string& S, std::uint8_t Default) {
    if (HasHexPrefix(S)) {
        if (S.size() == 2) return 0;
        if (S.size() == 3) return HexCharToNibble(S[2]);
        return static_cast<std::uint8_t>(HexCharToNibble(S[2]) * 16 + HexCharToNibble(S[3]));
    }
    return static_cast<std::uint8_t>(DecimalOrDefault(S, Default));
}

std::int32_t HexStrToInt(const std::string& S, std::int32_t Default) {
    if (!HasHexPrefix(S)) return DecimalOrDefault(S, Default);
    std::uint32_t value = 0;  // unsigned: long texts wrap instead of overflowing
    for (std::size_t i = 2; i < S.size(); ++i) value = value * 16 + HexCharToNibble(S[i]);
    return static_cast<std::int32_t>(value);
}

std::string StrToCharCodes(const std::string& S) {
    std::string out;
    std::size_t i = 0;
    while (i < S.size()) {
        const auto c = static_cast<unsigned char>(S[i]);
        std::uint32_t code = c;
        std::size_t len = 1;
        if (c >= 0xC0 && c < 0xF8) {
            len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            code = c & (0x7F >> len);
            bool whole = i + len <= S.size();
            for (std::size_t k = 1; whole && k < len; ++k) {
                const auto cc = static_cast<unsigned char>(S[i + k]);
                if ((cc & 0xC0) != 0x80) whole = false;
                code = (code << 6) | (cc & 0x3F);
            }
            if (!whole) {  // not UTF-8: the byte counts as its own code
                code = c;
                len = 1;
            }
        }
        char digits[16];
        std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(code));
        out += digits;
        i += len;
    }
    return out;
}

std::uint8_t IntToBCD(std::int32_t Value) {
    const std::int32_t tens = Value / 10;  // both truncate toward zero, as div and mod do
    const std::int32_t units = Value % 10;
    return static_cast<std::uint8_t>((static_cast<std::uint32_t>(tens) << 4) | static_cast<std::uint32_t>(units));
}

std::uint32_t GetBits(std::uint32_t Value, std::uint16_t Shift, std::uint16_t Count) {
    if (Count == 0) return 0;
    const std::uint32_t mask = Count >= 32 ? 0xFFFFFFFFu : ((1u << Count) - 1u);
    return (Value >> (Shift & 31u)) & mask;
}
