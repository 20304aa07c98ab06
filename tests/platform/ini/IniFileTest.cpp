#include "platform/ini/IniFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/support/disk/SpecialFiles.h"
#include "tests/support/identity/OtherIdentity.h"

using platform::ini::IniFile;
using namespace std::string_literals;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("ini_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "Config.ini").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void Put(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
    std::string Get() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path dir_;
    std::string path_;
};

const char* const kSample =
    "Orphan=before any section\n"
    "; a comment line\n"
    "[Settings]\n"
    "DevType = 2\n"
    "RemoteHost=\"127.0.0.1\"\n"
    "Single = 'quoted'\n"
    "Half = \"open\n"
    "Inner=a \"b\" c\n"
    "Blank =   \n"
    "NoEquals\n"
    "dup=first\n"
    "DUP=second\n"
    "\n"
    "[Other]\n"
    "DevType=9\n";

}  // namespace

TEST_F(IniFileTest, ReadRules) {
    Put(kSample);
    const IniFile ini(path_);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"settings", "devtype", "2"},            // names without regard to case, blanks trimmed
        {" Settings ", " DevType ", "2"},         // asked names trimmed too
        {"Settings", "RemoteHost", "127.0.0.1"},  // one pair of quotes removed
        {"Settings", "Single", "quoted"},
        {"Settings", "Half", "\"open"},           // an unmatched quote stays
        {"Settings", "Inner", "a \"b\" c"},
        {"Settings", "Blank", ""},                // present but empty: not the default
        {"Settings", "NoEquals", ""},
        {"Settings", "dup", "first"},             // first match wins
        {"Settings", "Missing", "default"},
        {"Other", "DevType", "9"},
        {"Nowhere", "DevType", "default"},
        {"", "Orphan", "default"},                // lines before any section belong to none
        {"Settings", "; a comment line", "default"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.expected) << c.section << "/" << c.key;
    }
    EXPECT_EQ(ini.ReadSection("SETTINGS"),
              (std::vector<std::string>{"DevType", "RemoteHost", "Single", "Half", "Inner", "Blank",
                                        "NoEquals", "dup", "DUP"}));
    const auto pairs = ini.ReadSectionValues("other");
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"DevType", "9"}));
    EXPECT_TRUE(ini.ReadSection("Nowhere").empty());
}

TEST_F(IniFileTest, MissingFileGivesDefaultsAndEmptySections) {
    const IniFile ini(path_);
    EXPECT_EQ(ini.ReadString("Settings", "DevType", "1"), "1");
    EXPECT_TRUE(ini.ReadSection("Settings").empty());
}

TEST_F(IniFileTest, LongValuesAreCutAt2047BytesOnACharacterBoundary) {
    const std::string han = "\xE4\xB8\xAD";  // one three-byte character
    const std::string splitAtLimit = std::string(2045, 'a') + han;  // would need 2048 bytes
    Put("[S]\nascii=" + std::string(3000, 'x') + "\nutf8=" + splitAtLimit + "\nexact=" + std::string(2044, 'b') + han + "\n");
    const IniFile ini(path_);
    EXPECT_EQ(ini.ReadString("S", "ascii", ""), std::string(2047, 'x'));
    EXPECT_EQ(ini.ReadString("S", "utf8", ""), std::string(2045, 'a'));
    EXPECT_EQ(ini.ReadString("S", "exact", ""), std::string(2044, 'b') + han);
}

TEST_F(IniFileTest, ByteOrderMarkAndCarriageReturnsAreRead) {
    Put("\xEF\xBB\xBF[Settings]\r\nDevType=3\r\nRemoteHost= 10.0.0.2 \r\n");
    const IniFile ini(path_);
    EXPECT_EQ(ini.ReadString("Settings", "DevType", ""), "3");
    EXPECT_EQ(ini.ReadString("Settings", "RemoteHost", ""), "10.0.0.2");
}

TEST_F(IniFileTest, FileIsReadAnewAtEveryAccess) {
    Put("[S]\nk=1\n");
    const IniFile ini(path_);
    EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
    Put("[S]\nk=2\n");
    EXPECT_EQ(ini.ReadString("S", "k", ""), "2");
}

TEST_F(IniFileTest, TextThatIsNotUtf8GoesThroughTheInstalledDecoder) {
    Put("[S]\nname=\xC4\xE3\n");  // a two-byte character of another code page
    const IniFile ini(path_);
    EXPECT_EQ(ini.ReadString("S", "name", ""), "\xC4\xE3");  // default: bytes unchanged
    platform::ini::SetTextDecoder([](const std::string& bytes) {
        std::string out = bytes;
        const auto at = out.find("\xC4\xE3");
        if (at != std::string::npos) out.replace(at, 2, "\xE4\xBD\xA0");
        return out;
    });
    EXPECT_EQ(ini.ReadString("S", "name", ""), "\xE4\xBD\xA0");
    platform::ini::SetTextDecoder(nullptr);
}

TEST_F(IniFileTest, WritesKeepEveryOtherLine) {
    struct Case {
        const char* what;
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    };
    const Case cases[] = {
        {"replace in place, keeping the key's spelling", "; c\n[Settings]\nDevType = 1\nX=y\n",
         "SETTINGS", "devtype", "2", "; c\n[Settings]\nDevType=2\nX=y\n"},
        {"new key after the section's last key", "[A]\na=1\n\n[B]\nb=1\n", "a", "n", "v",
         "[A]\na=1\nn=v\n\n[B]\nb=1\n"},
        {"new section at the end", "[A]\na=1\n", "B", "k", "v", "[A]\na=1\n\n[B]\nk=v\n"},
        {"new file", "", "S", "k", "v", "[S]\nk=v\n"},
        {"line ends and byte order mark kept", "\xEF\xBB\xBF[S]\r\nk=1\r\n", "S", "k", "2",
         "\xEF\xBB\xBF[S]\r\nk=2\r\n"},
    };
    for (const Case& c : cases) {
        if (*c.before != '\0') Put(c.before);
        else std::filesystem::remove(path_);
        IniFile ini(path_);
        EXPECT_TRUE(ini.WriteString(c.section, c.key, c.value)) << c.what;
        EXPECT_EQ(Get(), c.after) << c.what;
    }
    // Only the file itself is left: the temporary file was renamed into place.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

// A line's end is taken off only where the line has one: a last line
// without a line feed keeps its bytes, carriage returns too, through every
// later save of another key, so that no save turns the file's line ends
// into others; what is read from it stays as it was.
TEST_F(IniFileTest, ALastLineWithoutALineFeedKeepsItsBytes) {
    struct Case {
        const char* what;
        std::string before;  // %K where k=1, k=2 and k=3 stand in turn
    };
    const Case cases[] = {
        {"carriage returns, line feeds before it", "[S]\n%K\nlast=v\r\r"},
        {"one carriage return, line feeds before it", "[S]\n%K\nlast=v\r"},
        {"no line end at all", "[S]\n%K\nlast=v"},
        {"carriage returns, CR LF before it", "[S]\r\n%K\r\nlast=v\r\r"},
        {"carriage returns before a CR LF, as the lines before it end", "[S]\r\n%K\r\nlast=v\r\r\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto with = [&](const char* key) {
            std::string bytes = c.before;
            return bytes.replace(bytes.find("%K"), 2, key);
        };
        Put(with("k=1"));
        IniFile ini(path_);
        EXPECT_EQ(ini.ReadString("S", "last", "?"), "v");
        for (const char* value : {"2", "3"}) {
            ASSERT_TRUE(ini.WriteString("S", "k", value)) << ini.LastError();
            EXPECT_EQ(Get(), with((std::string("k=") + value).c_str())) << "k=" << value;
            EXPECT_EQ(ini.ReadString("S", "last", "?"), "v");
        }
    }
}

// A save keeps each line's own line end, so that a file edited on systems
// with other line ends keeps every line the save did not write, through
// every later save; a line written new or over takes the file's first line
// end (LF in a file without one), and a last line without a line feed that
// a new line follows gains only that line end.
TEST_F(IniFileTest, ASaveKeepsEachLinesOwnLineEnd) {
    struct Case {
        const char* what;
        const char* before;
        const char* section;
        std::string after;  // %V where k=1, then k=2, stands
    };
    const Case cases[] = {
        {"LF file with CR LF lines, key at the end of a middle section", "[S]\nA=1\r\nB=2\n\n[T]\r\nX=1\n", "S",
         "[S]\nA=1\r\nB=2\nk=%V\n\n[T]\r\nX=1\n"},
        {"LF file with CR LF lines, key at the end of the last section", "[S]\nA=1\r\n\n[T]\nX=1\r\n", "T",
         "[S]\nA=1\r\n\n[T]\nX=1\r\nk=%V\n"},
        {"LF file with CR LF lines, new section", "[S]\nA=1\r\n", "U", "[S]\nA=1\r\n\n[U]\nk=%V\n"},
        {"LF file, new section after a blank CR LF line", "[S]\nA=1\n\r\n", "U", "[S]\nA=1\n\r\n[U]\nk=%V\n"},
        {"LF file, key written over a CR LF line", "[S]\nA=1\nk=0\r\nB=2\r\n", "S", "[S]\nA=1\nk=%V\nB=2\r\n"},
        {"CR LF file with LF lines, key at the end of a middle section", "[S]\r\nA=1\nB=2\r\n\r\n[T]\nX=1\r\n", "S",
         "[S]\r\nA=1\nB=2\r\nk=%V\r\n\r\n[T]\nX=1\r\n"},
        {"CR LF file with LF lines, key at the end of the last section", "[S]\r\n\n[T]\r\nX=1\n", "T",
         "[S]\r\n\n[T]\r\nX=1\nk=%V\r\n"},
        {"CR LF file with LF lines, new section", "[S]\r\nA=1\n", "U", "[S]\r\nA=1\n\r\n[U]\r\nk=%V\r\n"},
        {"LF file, last line ends in CR, key added after it", "; c\n[S]\nA=1\nLast=v\r", "S",
         "; c\n[S]\nA=1\nLast=v\r\nk=%V\n"},
        {"LF file, last line ends in CR, new section after it", "[S]\nLast=v\r", "U",
         "[S]\nLast=v\r\n\n[U]\nk=%V\n"},
        {"LF file, last line ends in CR, key in an earlier section", "[S]\nA=1\n[T]\nLast=v\r", "S",
         "[S]\nA=1\nk=%V\n[T]\nLast=v\r"},
        {"CR LF file, last line ends in CRs, key added after it", "[S]\r\nLast=v\r\r", "S",
         "[S]\r\nLast=v\r\r\r\nk=%V\r\n"},
        {"file without a line end, key added after its line", "[S]", "S", "[S]\nk=%V\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(c.before);
        IniFile ini(path_);
        for (const char* value : {"1", "2"}) {
            ASSERT_TRUE(ini.WriteString(c.section, "k", value)) << ini.LastError();
            std::string after = c.after;
            EXPECT_EQ(Get(), after.replace(after.find("%V"), 2, value)) << "k=" << value;
            EXPECT_EQ(ini.ReadString(c.section, "k", "?"), value);
        }
    }
}

TEST_F(IniFileTest, WritesThatWouldBreakTheLineStructureAreRefused) {
    Put(kSample);
    IniFile ini(path_);
    struct Case {
        std::string section;
        std::string key;
        std::string value;
    };
    const Case cases[] = {
        {"Settings", "DevType", "2\n[Evil]\nx=1"},
        {"Settings", "DevType", "2\r"},
        {"Settings", "Key=Value", "1"},
        {"Settings", "", "1"},
        {"Settings", "[Evil]", "1"},
        {"Set]tings", "k", "1"},
        {"Set\ntings", "k", "1"},
        {"Settings", "a\nb", "1"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value)) << c.section << "/" << c.key;
    }
    EXPECT_EQ(Get(), kSample);
}

TEST_F(IniFileTest, WritesOfTextThatIsNotUtf8AreRefusedAndSayWhy) {
    // One value in another code page would make the next read take the whole
    // file as that code page and garble every other value.
    Put("[S]\nname=Zo\xC3\xAB\n");
    const std::string before = Get();
    IniFile ini(path_);
    struct Case {
        const char* what;
        std::string section;
        std::string key;
        std::string value;
    };
    const Case cases[] = {
        {"value in another code page", "S", "k", "\xC4\xE3\xBA\xC3"},
        {"key in another code page", "S", "\xC4\xE3", "1"},
        {"section in another code page", "\xC4\xE3", "k", "1"},
        {"cut sequence", "S", "k", "Zo\xC3"},
        {"encoded surrogate", "S", "k", "\xED\xA0\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value)) << c.what;
        EXPECT_NE(ini.LastError().find("UTF-8"), std::string::npos) << c.what << ": " << ini.LastError();
        EXPECT_EQ(Get(), before) << c.what;
    }
    EXPECT_EQ(ini.ReadString("S", "name", ""), "Zo\xC3\xAB");
    EXPECT_TRUE(ini.WriteString("S", "k", "\xE4\xBD\xA0"));
    EXPECT_TRUE(ini.LastError().empty());
}

TEST_F(IniFileTest, WhatIsReadCanBeWrittenBack) {
    // A NUL or a lone carriage return, which the writer refuses, ends what
    // is read of a line; the rest of the line stays in the file untouched.
    struct Case {
        const char* what;
        std::string line;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"NUL inside a value", "A=ab\0cd"s, "A", "ab"},
        {"NUL after a quoted value", "A=\"ab\" \0\""s, "A", "ab"},
        {"NUL at the start of a value", "A=\0x"s, "A", ""},
        {"carriage return inside a value", "A=ab\rcd", "A", "ab"},
        {"NUL inside a key name", "A\0B=1"s, "A", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = "[S]\n" + c.line + "\nLater=2\n";
        Put(before);
        IniFile ini(path_);
        EXPECT_EQ(ini.ReadString("S", c.key, "?"), c.value);
        EXPECT_EQ(ini.ReadString("S", "Later", "?"), "2");
        for (const auto& [key, value] : ini.ReadSectionValues("S")) {
            EXPECT_TRUE(ini.WriteString("S", key, value)) << key << ": " << ini.LastError();
        }
        EXPECT_TRUE(ini.WriteString("S", "Later", "3")) << ini.LastError();
        EXPECT_EQ(ini.ReadString("S", c.key, "?"), c.value);
        EXPECT_EQ(ini.ReadString("S", "Later", "?"), "3");
    }
}

// A value reads back as it was written: one that the read rules would
// change is written inside one pair of quotes, any other as it stands.
TEST_F(IniFileTest, AValueReadsBackAsItWasWritten) {
    struct Case {
        const char* what;
        std::string value;
        std::string line;  // as the file holds it
    };
    const Case cases[] = {
        {"plain", "plain", "K=plain"},
        {"inner blanks", "a b", "K=a b"},
        {"empty", "", "K="},
        {"leading blanks", "  lead", "K=\"  lead\""},
        {"trailing blank", "trail ", "K=\"trail \""},
        {"a tab at the edge", "\ttab", "K=\"\ttab\""},
        {"only blanks", "   ", "K=\"   \""},
        {"double quotes around", "\"q\"", "K=\"\"q\"\""},
        {"single quotes around", "'q'", "K=\"'q'\""},
        {"two double quotes", "\"\"", "K=\"\"\"\""},
        {"one quote", "\"", "K=\""},
        {"a quote at one end", "\"open", "K=\"open"},
        {"quotes of two kinds", "'mixed\"", "K='mixed\""},
        {"inner quotes", "a \"b\" c", "K=a \"b\" c"},
        {"quotes and blanks", " \"q\" ", "K=\" \"q\" \""},
        {"Chinese with a blank", " 中文", "K=\" 中文\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("[S]\nBefore=1\n");
        IniFile ini(path_);
        ASSERT_TRUE(ini.WriteString("S", "K", c.value)) << ini.LastError();
        EXPECT_EQ(Get(), "[S]\nBefore=1\n" + c.line + "\n");
        EXPECT_EQ(ini.ReadString("S", "K", "?"), c.value);
        EXPECT_TRUE(ini.Holds("S", {{"K", c.value}}));
        // Written over an existing key, and read back as a whole section.
        ASSERT_TRUE(ini.WriteStrings("S", {{"Before", c.value}, {"K", "x"}})) << ini.LastError();
        EXPECT_EQ(ini.ReadString("S", "Before", "?"), c.value);
        EXPECT_EQ(ini.ReadSectionValues("S").front().second, c.value);
    }
}

TEST_F(IniFileTest, SeveralKeysAreWrittenAllOrNone) {
    Put("[S]\nA=1\n[T]\nX=1\n");
    IniFile ini(path_);
    EXPECT_TRUE(ini.WriteStrings("S", {{"A", "2"}, {"New1", "n1"}, {"New2", "n2"}}));
    EXPECT_EQ(Get(), "[S]\nA=2\nNew1=n1\nNew2=n2\n[T]\nX=1\n");
    EXPECT_TRUE(ini.WriteStrings("U", {{"K1", "1"}, {"K2", "2"}}));
    EXPECT_EQ(Get(), "[S]\nA=2\nNew1=n1\nNew2=n2\n[T]\nX=1\n\n[U]\nK1=1\nK2=2\n");

    const std::string before = Get();
    EXPECT_FALSE(ini.WriteStrings("S", {{"A", "3"}, {"Phone", std::string("12\0" "34", 5)}, {"Fax", "5"}}));
    EXPECT_NE(ini.LastError().find("\"Phone\""), std::string::npos) << ini.LastError();
    EXPECT_EQ(Get(), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

// Only a regular file is read: a pipe, a device node or a folder in the
// file's place reads as no file, at once, and is never replaced; a write
// says why. A read that waited on a pipe ends the test program (a failure)
// instead of hanging it.
TEST_F(IniFileTest, APipeADeviceNodeOrAFolderInTheFilesPlaceIsNeitherWaitedOnNorReplaced) {
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* why;  // %P the path
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(path_.c_str(), 0666), 0); }, "%P is not a regular file"},
        // The node is made here: a write that got past the check would
        // replace it, never one of the system's.
        {"a link to a device node made here",
         [&] {
             const std::string node = (dir_ / "node").string();
             ASSERT_EQ(disk_test::MakeSpecial(disk_test::TSpecialKind::EndlessDevice, node), "");
             std::filesystem::create_symlink(node, path_);
         },
         "%P is not a regular file", true},
        {"a folder", [&] { std::filesystem::create_directory(path_); }, "read %P: Is a directory"},
    };
    const disk_test::TWatchdog guard(disk_test::kRefusedAtOnce);
    identity_test::TSkippedRows skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (skipped.Skip(c.needsRoot && !identity_test::IsRoot(), c.what, "only root may make a device node")) continue;
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        c.make();
        const std::string before = disk_test::StandingAt(path_);
        IniFile ini(path_);
        EXPECT_EQ(ini.ReadString("S", "k", "default"), "default");
        EXPECT_TRUE(ini.ReadSection("S").empty());
        EXPECT_FALSE(ini.WriteString("S", "k", "v"));
        std::string why = c.why;
        why.replace(why.find("%P"), 2, path_);
        EXPECT_EQ(ini.LastError(), why);
        EXPECT_EQ(disk_test::StandingAt(path_), before);
    }
    skipped.Report();
}

TEST_F(IniFileTest, AWriteThatCannotReplaceTheFileSaysWhy) {
    IniFile ini((dir_ / "missing-folder" / "Config.ini").string());
    EXPECT_FALSE(ini.WriteString("S", "k", "v"));
    EXPECT_NE(ini.LastError().find("No such file or directory"), std::string::npos) << ini.LastError();
}

// A save of what the file already holds leaves it as it is (the same file,
// not a copy put in its place), by what reading gives rather than by
// spelling; anything new or missing is written with the rest.
TEST_F(IniFileTest, AValueTheFileHoldsIsNotWrittenAgain) {
    const std::string held = "[S]\nk = v\nq=\"x y\"\n[T]\nn=1\n";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> values;
        bool written;
    };
    const Case cases[] = {
        {"one value, spelt otherwise", {{"K", "v"}}, false},
        {"a quoted value", {{"q", "x y"}}, false},
        {"several values", {{"k", "v"}, {"Q", "x y"}}, false},
        {"a value with blanks at its edges, which reads back with them", {{"k", " v "}}, true},
        {"one of them changed", {{"k", "v"}, {"q", "z"}}, true},
        {"a value changed only in letter case", {{"k", "V"}}, true},
        {"a key not there, even empty", {{"k", "v"}, {"absent", ""}}, true},
    };
    for (const Case& c : cases) {
        Put(held);
        struct stat before {};
        ASSERT_EQ(::stat(path_.c_str(), &before), 0);
        IniFile ini(path_);
        EXPECT_EQ(ini.Holds("s", c.values), !c.written) << c.what;
        EXPECT_TRUE(ini.WriteStrings("s", c.values)) << c.what;
        struct stat after {};
        ASSERT_EQ(::stat(path_.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino != before.st_ino, c.written) << c.what;
        EXPECT_EQ(Get() != held, c.written) << c.what;
    }
}
