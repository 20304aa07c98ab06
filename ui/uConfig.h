#pragma once
// The settings file (ProgramFiles.h names it and says where it lives).
// Nothing is cached: every accessor opens the file, reads or writes its keys
// and closes it, so each read sees the file as it is and each write reaches
// it at once. A write that cannot be done raises EProfileError.

#include <cstdint>
#include <string>

#include "link/uCommDevice.h"
#include "platform/ini/IniFile.h"
#include "ui/ProfileAccess.h"
#include "ui/ProgramFiles.h"

namespace ui {

class TConfig {
public:
    static constexpr const char* SettingsSection = "Settings";
    static constexpr const char* GlobalSection = "Global";

    // Keys of the link settings in "Settings".
    static constexpr const char* KeyDevType = "DevType";
    static constexpr const char* KeyCommPort = "CommPort";
    static constexpr const char* KeyCommDevice = "CommDevice";
    static constexpr const char* KeyBaudRate = "BaudRate";
    static constexpr const char* KeyRemoteHost = "RemoteHost";
    static constexpr const char* KeyRemotePort = "RemotePort";
    static constexpr const char* KeyLocalPort = "LocalPort";
    // The packed upgrade file: the Upgrade tab's file, which the Pack tab
    // sets to the file it packs.
    static constexpr const char* KeyUpdateFile = "UpdateFile";

    static constexpr std::int32_t DefaultDevType = 1;
    static constexpr std::int32_t DefaultCommPort = 0;
    static constexpr std::int32_t DefaultBaudRate = 9600;
    static constexpr const char* DefaultRemoteHost = "192.168.0.100";
    static constexpr std::int32_t DefaultRemotePort = 1000;
    static constexpr std::int32_t DefaultLocalPort = 1000;
    // Never equal to a password in any stored form: without the key the
    // administrator lock stays closed.
    static constexpr const char* DefaultAdvancePw = "-1";

    // Folder: the folder of the program's settings, ending with '/'.
    // LockFolder: the folder whose settings file holds the administrator
    // password, when that is not Folder (ProgramFiles.h).
    explicit TConfig(const std::string& Folder, const std::string& LockFolder = {});

    // Full path of the settings file.
    std::string FileName;
    // Full path of the settings file "AdvancePw" is read from. An operator
    // who keeps their own settings still meets the lock that the
    // administrator set in the program's folder: their own copy is theirs to
    // change, so a password in it would open nothing.
    std::string LockFileName;
    // The stand-in that FileName is this run, read in place of the user's
    // copy, or nullptr: a change to it is refused (WriteProfileStrings).
    const TStandIn* StandIn = nullptr;

    std::int32_t GetDevType() const;
    std::int32_t GetCommPort() const;
    std::int32_t GetBaudRate() const;
    std::string GetRemoteHost() const;
    std::int32_t GetRemotePort() const;
    std::int32_t GetLocalPort() const;
    std::string GetAdvancePw() const;
    // Serial device path; when not empty it wins over the port number.
    std::string GetCommDevice() const;
    // Code page of texts sent to the device.
    std::string GetDeviceCodePage() const;

    void SetDevType(std::int32_t Value);
    void SetCommPort(std::int32_t Value);
    void SetBaudRate(std::int32_t Value);
    void SetRemoteHost(const std::string& Value);
    void SetRemotePort(std::int32_t Value);
    void SetLocalPort(std::int32_t Value);
    void SetCommDevice(const std::string& Value);

    // Any integer key of "Settings" (default 0): "Language", "LogType".
    std::int32_t ReadSettingsInt(const std::string& Name) const;
    void WriteSettingsInt(const std::string& Name, std::int32_t Value);
    // Those keys of "Settings" among Values that differ from what the
    // window read, with one replacement of the file: all of them or none
    // (TValuesRead::Save).
    void WriteChanged(TValuesRead& Read, const TProfileValues& Values);
    // Any text key of "Settings": KeyUpdateFile.
    std::string ReadSettingsString(const std::string& Name, const std::string& Default) const;
    void WriteSettingsString(const std::string& Name, const std::string& Value);
    // A boolean key of "Global" (default false): "Chinese", "English".
    bool ReadGlobalBool(const std::string& Name) const;

    // The link settings from the file, built immediately before each open.
    TCommSettings GetCommSettings() const;

private:
    std::int32_t ReadInt(const char* Key, std::int32_t Default) const;
    void WriteInt(const char* Key, std::int32_t Value);
    platform::ini::IniFile File() const { return platform::ini::IniFile(FileName); }
};

}  // namespace ui

// The process-wide settings; nullptr until main creates it.
extern ui::TConfig* Config;
