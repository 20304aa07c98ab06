/*
 * Implements TConfig over the settings file. Each getter opens a fresh IniFile on FileName and
 * reads one key, returning its default when the key is absent. Each setter opens one and writes a
 * single key, handing StandIn to the profile helpers. Only the administrator password is read from
 * LockFileName instead. GetCommSettings gathers the link keys into one TCommSettings by calling
 * each getter in turn.
 */
#include "ui/uConfig.h"

#include "platform/text/TextCodec.h"
#include "ui/ProfileAccess.h"

ui::TConfig* Config = nullptr;

namespace ui {

// With no LockFolder both paths are the same file: Folder "/opt/app/" gives "/opt/app/" plus
// SettingsFileTitle for FileName and LockFileName alike.
TConfig::TConfig(const std::string& Folder, const std::string& LockFolder)
    : FileName(Folder + SettingsFileTitle),
      LockFileName((LockFolder.empty() ? Folder : LockFolder) + SettingsFileTitle) {}

std::int32_t TConfig::ReadInt(const char* Key, std::int32_t Default) const {
    return ReadProfileInt(File(), SettingsSection, Key, Default);
}

void TConfig::WriteInt(const char* Key, std::int32_t Value) {
    platform::ini::IniFile file = File();
    WriteProfileInt(file, SettingsSection, Key, Value, StandIn);
}

std::int32_t TConfig::GetDevType() const { return ReadInt(KeyDevType, DefaultDevType); }
std::int32_t TConfig::GetCommPort() const { return ReadInt(KeyCommPort, DefaultCommPort); }
std::int32_t TConfig::GetBaudRate() const { return ReadInt(KeyBaudRate, DefaultBaudRate); }
std::int32_t TConfig::GetRemotePort() const { return ReadInt(KeyRemotePort, DefaultRemotePort); }
std::int32_t TConfig::GetLocalPort() const { return ReadInt(KeyLocalPort, DefaultLocalPort); }

std::string TConfig::GetRemoteHost() const { return ReadSettingsString(KeyRemoteHost, DefaultRemoteHost); }
std::string TConfig::GetAdvancePw() const {
    // This is read straight from LockFileName, not through File(), so the operator's own settings
    // copy cannot supply the password; without the key the result is DefaultAdvancePw.
    return platform::ini::IniFile(LockFileName).ReadString(SettingsSection, "AdvancePw", DefaultAdvancePw);
}
std::string TConfig::GetCommDevice() const { return ReadSettingsString(KeyCommDevice, ""); }
std::string TConfig::GetDeviceCodePage() const {
    // When the key is missing, the default comes from the text codec's device code page constant.
    return ReadSettingsString("DeviceCodePage", std::string(platform::text::kDefaultDeviceCodePage));
}

void TConfig::SetDevType(std::int32_t Value) { WriteInt(KeyDevType, Value); }
void TConfig::SetCommPort(std::int32_t Value) { WriteInt(KeyCommPort, Value); }
void TConfig::SetBaudRate(std::int32_t Value) { WriteInt(KeyBaudRate, Value); }
void TConfig::SetRemotePort(std::int32_t Value) { WriteInt(KeyRemotePort, Value); }
void TConfig::SetLocalPort(std::int32_t Value) { WriteInt(KeyLocalPort, Value); }
void TConfig::SetRemoteHost(const std::string& Value) { WriteSettingsString(KeyRemoteHost, Value); }
void TConfig::SetCommDevice(const std::string& Value) { WriteSettingsString(KeyCommDevice, Value); }

std::int32_t TConfig::ReadSettingsInt(const std::string& Name) const {
    return ReadProfileInt(File(), SettingsSection, Name, 0);
}

void TConfig::WriteSettingsInt(const std::string& Name, std::int32_t Value) {
    platform::ini::IniFile file = File();
    WriteProfileInt(file, SettingsSection, Name, Value, StandIn);
}

std::string TConfig::ReadSettingsString(const std::string& Name, const std::string& Default) const {
    return File().ReadString(SettingsSection, Name, Default);
}

void TConfig::WriteChanged(TValuesRead& Read, const TProfileValues& Values) {
    platform::ini::IniFile file = File();
    Read.Save(file, SettingsSection, Values, StandIn);
}

void TConfig::WriteSettingsString(const std::string& Name, const std::string& Value) {
    platform::ini::IniFile file = File();
    WriteProfileString(file, SettingsSection, Name, Value, StandIn);
}

bool TConfig::ReadGlobalBool(const std::string& Name) const {
    // This reads section "Global", unlike every other accessor here, which works on "Settings".
    return ReadProfileBool(File(), GlobalSection, Name, false);
}

TCommSettings TConfig::GetCommSettings() const {
    // Each getter opens the file again, so the seven fields come from seven separate reads. Keys
    // that are missing fall back to the class defaults, and CommDevice falls back to "".
    TCommSettings settings;
    settings.DevType = GetDevType();
    settings.CommPort = GetCommPort();
    settings.BaudRate = GetBaudRate();
    settings.SetRemoteHost(GetRemoteHost());
    settings.RemotePort = GetRemotePort();
    settings.LocalPort = GetLocalPort();
    settings.CommDevice = GetCommDevice();
    return settings;
}

}  // namespace ui
