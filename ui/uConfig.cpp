#include "ui/uConfig.h"

#include "platform/text/TextCodec.h"
#include "ui/ProfileAccess.h"

ui::TConfig* Config = nullptr;

namespace ui {

TConfig::TConfig(const std::string& AppDir) : FileName(AppDir + FileTitle) {}

std::int32_t TConfig::ReadInt(const char* Key, std::int32_t Default) const {
    return ReadProfileInt(File(), SettingsSection, Key, Default);
}

void TConfig::WriteInt(const char* Key, std::int32_t Value) {
    platform::ini::IniFile file = File();
    WriteProfileInt(file, SettingsSection, Key, Value);
}

std::int32_t TConfig::GetDevType() const { return ReadInt("DevType", DefaultDevType); }
std::int32_t TConfig::GetCommPort() const { return ReadInt("CommPort", DefaultCommPort); }
std::int32_t TConfig::GetBaudRate() const { return ReadInt("BaudRate", DefaultBaudRate); }
std::int32_t TConfig::GetRemotePort() const { return ReadInt("RemotePort", DefaultRemotePort); }
std::int32_t TConfig::GetLocalPort() const { return ReadInt("LocalPort", DefaultLocalPort); }

std::string TConfig::GetRemoteHost() const { return ReadSettingsString("RemoteHost", DefaultRemoteHost); }
std::string TConfig::GetAdvancePw() const { return ReadSettingsString("AdvancePw", DefaultAdvancePw); }
std::string TConfig::GetCommDevice() const { return ReadSettingsString("CommDevice", ""); }
std::string TConfig::GetDeviceCodePage() const {
    return ReadSettingsString("DeviceCodePage", std::string(platform::text::kDefaultDeviceCodePage));
}

void TConfig::SetDevType(std::int32_t Value) { WriteInt("DevType", Value); }
void TConfig::SetCommPort(std::int32_t Value) { WriteInt("CommPort", Value); }
void TConfig::SetBaudRate(std::int32_t Value) { WriteInt("BaudRate", Value); }
void TConfig::SetRemotePort(std::int32_t Value) { WriteInt("RemotePort", Value); }
void TConfig::SetLocalPort(std::int32_t Value) { WriteInt("LocalPort", Value); }
void TConfig::SetRemoteHost(const std::string& Value) { WriteSettingsString("RemoteHost", Value); }
void TConfig::SetCommDevice(const std::string& Value) { WriteSettingsString("CommDevice", Value); }

std::int32_t TConfig::ReadSettingsInt(const std::string& Name) const {
    return ReadProfileInt(File(), SettingsSection, Name, 0);
}

void TConfig::WriteSettingsInt(const std::string& Name, std::int32_t Value) {
    platform::ini::IniFile file = File();
    WriteProfileInt(file, SettingsSection, Name, Value);
}

std::string TConfig::ReadSettingsString(const std::string& Name, const std::string& Default) const {
    return File().ReadString(SettingsSection, Name, Default);
}

void TConfig::WriteSettingsString(const std::string& Name, const std::string& Value) {
    platform::ini::IniFile file = File();
    WriteProfileString(file, SettingsSection, Name, Value);
}

bool TConfig::ReadGlobalBool(const std::string& Name) const {
    return ReadProfileBool(File(), GlobalSection, Name, false);
}

TCommSettings TConfig::GetCommSettings() const {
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
