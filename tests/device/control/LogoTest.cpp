// Logo capture and display on the simulated board: the picture in frame
// memory goes into "/home/ZORV_LOGO.bmp" and comes back into the logo area.

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "device/control/Logo.h"
#include "device/video/ZORVA_Param.h"
#include "tests/device/control/CommandFixture.h"
#include "tests/device/control/LogoFiles.h"
#include "tests/device/control/SmallFolder.h"

namespace {

using logo_test::LogoFile;

constexpr std::uint32_t kPictureAddress = 0x200000;  // channel 0's scaler buffer here
constexpr std::uint32_t kLogoArea = 0xE000000;
constexpr int kLineCode = 16;                          // lines of 8192 bytes
constexpr std::uint32_t kLineBytes = kLineCode * 512;

class LogoTest : public CommandFixture {
protected:
    void SetUp() override {
        CommandFixture::SetUp();
        std::filesystem::create_directories(std::filesystem::path(Root()) / "home");
        sim->SetRegister(0x0B2901, kLineCode);
        sim->SetRegister(0x0B0804, kPictureAddress);
    }

    std::string LogoPath() const { return Root() + "/home/ZORV_LOGO.bmp"; }

    std::string FileBytes(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    void PutFile(const std::string& bytes) const { std::ofstream(LogoPath(), std::ios::binary) << bytes; }

    // Channel 0 shows a width x height picture; pixel (x, y) has the colour
    // bytes Pixel(x, y) in frame memory.
    static std::array<std::uint8_t, 3> Pixel(int x, int y) {
        return {static_cast<std::uint8_t>(x * 7 + 1), static_cast<std::uint8_t>(y * 11 + 2),
                static_cast<std::uint8_t>(x + y + 3)};
    }
    void ShowPicture(int width, int height) {
        PM_OWIN_HW[0] = width + 5;  // the smaller window decides
        PM_IWIN_HW[0] = width;
        PM_OWIN_VW[0] = height;
        PM_IWIN_VW[0] = height + 9;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const auto c = Pixel(x, y);
                sim->FrameMemory().Write(kPictureAddress + y * kLineBytes + 4 * x, {c[0], c[1], c[2], 0xEE});
            }
        }
    }

    static std::uint32_t Field(const std::string& bytes, std::size_t at, int count = 4) {
        std::uint32_t v = 0;
        for (int i = count - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
        return v;
    }
};

TEST_F(LogoTest, CaptureWritesTheBottomLineFirstAndDisplayLoadsItBack) {
    const int width = 5, height = 3;
    ShowPicture(width, height);
    PM_FREEZE[0] = 0;
    ASSERT_EQ(Set_Capture_LOGO(0, 1), 1) << TakeOutput();
    EXPECT_EQ(memOffsetAddress, static_cast<int>(kPictureAddress));
    EXPECT_EQ(PM_FREEZE[0], 0);  // frozen only while it read

    const std::string file = FileBytes(LogoPath());
    const std::size_t stride = 16;  // 15 pixel bytes and one zero
    ASSERT_EQ(file.size(), 512 + stride * height);
    EXPECT_EQ(file.substr(0, 2), "BM");
    const std::pair<std::size_t, std::uint32_t> fields[] = {
        {2, 512 + stride * height}, {10, 512}, {14, 40}, {18, width}, {22, height}, {34, stride * height}};
    for (const auto& [at, value] : fields) EXPECT_EQ(Field(file, at), value) << "byte " << at;
    EXPECT_EQ(Field(file, 26, 2), 1u);
    EXPECT_EQ(Field(file, 28, 2), 24u);
    EXPECT_EQ(file[50], 1);
    for (int row = 0; row < height; ++row) {
        const int y = height - 1 - row;
        for (int x = 0; x < width; ++x) {
            const auto c = Pixel(x, y);
            for (int b = 0; b < 3; ++b) {
                EXPECT_EQ(static_cast<std::uint8_t>(file[512 + row * stride + 3 * x + b]), c[b]) << x << "," << y;
            }
        }
        EXPECT_EQ(file[512 + row * stride + 15], '\0');
    }

    // The file back into the logo area: the same pixels, each with a zero
    // fourth byte, and the channel's input window set to the picture.
    Set_Logo_Address(static_cast<int>(kLogoArea));
    ASSERT_EQ(Set_Display_LOGO(0, 9, 1), 1) << TakeOutput();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto c = Pixel(x, y);
            EXPECT_EQ(sim->FrameMemory().Read(kLogoArea + y * kLineBytes + 4 * x, 4),
                      (std::vector<std::uint8_t>{c[0], c[1], c[2], 0}))
                << x << "," << y;
        }
    }
    EXPECT_EQ(PM_IWIN_HW[0], width);
    EXPECT_EQ(PM_IWIN_VW[0], height);
    EXPECT_EQ(PM_IFORMAT[0], 1);
    EXPECT_EQ(sim->FrameMemory().OutOfRange(), 0u);
}

TEST_F(LogoTest, RowStridesAndSizesOfTheHeader) {
    struct Case {
        int width, height;
        std::uint32_t stride;
    };
    // 720 pixels make 2160-byte rows, as a 720 x 480 capture has (1036800
    // bytes of rows, 1037312 in the file); one pixel still takes 4 bytes.
    const Case cases[] = {{720, 2, 2160}, {1, 2, 4}, {2, 1, 8}, {4, 1, 12}};
    for (const Case& c : cases) {
        EXPECT_EQ(LogoRowStride(c.width), c.stride) << c.width;
        ShowPicture(c.width, c.height);
        ASSERT_EQ(Set_Capture_LOGO(0, 1), 1) << c.width;
        const std::string file = FileBytes(LogoPath());
        EXPECT_EQ(file.size(), 512 + c.stride * c.height) << c.width;
        EXPECT_EQ(Field(file, 34), c.stride * c.height) << c.width;
        EXPECT_EQ(Field(file, 2), 512 + c.stride * c.height) << c.width;
    }
    EXPECT_EQ(std::uint64_t{2160} * 480 + 512, 1037312u);
}

TEST_F(LogoTest, FilesTheBoardCannotShowAreRefusedAndChangeNothing) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;  // the refusal's line says this
    };
    const auto spoiled = logo_test::Spoiled;
    const std::string good = LogoFile(4, 2);
    const char* const kRowsCutShort = "the file ends early, before the last of the picture's rows";
    const Case cases[] = {
        {"empty", "", "the file is empty"},
        {"one byte", "B", "the file ends early, inside its picture header"},
        {"header cut short", good.substr(0, 40), "the file ends early, inside its picture header"},
        {"not a BMP", spoiled(good, 0, 0x5050, 2), "the file is not a BMP picture"},
        {"32-bit pixels", spoiled(good, 28, 32, 2), "only uncompressed 24-bit pictures can be shown"},
        {"8-bit pixels", spoiled(good, 28, 8, 2), "only uncompressed 24-bit pictures can be shown"},
        {"compressed", spoiled(good, 30, 1, 4), "only uncompressed 24-bit pictures can be shown"},
        {"top-down rows", spoiled(good, 22, static_cast<std::uint32_t>(-2), 4),
         "the picture's height is not positive (only bottom-up pictures are shown)"},
        {"zero height", spoiled(good, 22, 0, 4),
         "the picture's height is not positive (only bottom-up pictures are shown)"},
        {"zero width", spoiled(good, 18, 0, 4), "the picture has no width"},
        {"wider than a memory line", LogoFile(2049, 1), "the picture does not fit the logo area"},
        {"taller than the logo area", spoiled(good, 22, 1409, 4), "the picture does not fit the logo area"},
        {"rows cut short", good.substr(0, good.size() - 1), kRowsCutShort},
        {"data offset past the end", spoiled(good, 10, 100000, 4), kRowsCutShort},
        {"data offset inside the header", spoiled(good, 10, 20, 4),
         "the picture's rows would start inside its header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim->FrameMemory().Clear();
        PutFile(c.bytes);
        PM_IWIN_HW[0] = 77;
        PM_IFORMAT[0] = 5;
        Set_Logo_Address(static_cast<int>(kLogoArea));
        EXPECT_EQ(Set_Display_LOGO(0, 0, 1), 0);
        EXPECT_EQ(sim->FrameMemory().Read(kLogoArea, 16), std::vector<std::uint8_t>(16, 0));
        EXPECT_EQ(PM_IWIN_HW[0], 77);
        EXPECT_EQ(PM_IFORMAT[0], 5);
        EXPECT_EQ(Written(0x00, 0x2A).size(), 0u);
        const std::string output = TakeOutput();
        EXPECT_TRUE(output.ends_with("Logo file refused: " + std::string(c.reason) + "\r\n")) << output;
        sim->ClearLogs();
    }

    // A file that has become shorter since its header was read is refused
    // before anything changes, too.
    PutFile(good.substr(0, good.size() - 1));
    LogoBmpInfo info;
    ASSERT_EQ(BMP_decodeInfo(reinterpret_cast<const unsigned char*>(good.data()), info), 1);
    logoLayer = 0;
    EXPECT_EQ(BMP_Data_Write(info, kLogoFile, 1), 0);
    EXPECT_EQ(PM_IWIN_HW[0], 77);
    EXPECT_EQ(Written(0x00, 0x2A).size(), 0u);
    EXPECT_TRUE(TakeOutput().ends_with("Logo file refused: " + std::string(kRowsCutShort) + "\r\n"));

    // The largest picture the area holds is taken, and so is the good one.
    PutFile(good);
    EXPECT_EQ(Set_Display_LOGO(0, 0, 1), 1);
    EXPECT_EQ(PM_IWIN_HW[0], 4);
    EXPECT_EQ(PM_IFORMAT[0], 2);  // the file's colour-format byte
    std::filesystem::remove(LogoPath());
    EXPECT_EQ(Set_Display_LOGO(1, 0, 0), 0);
    EXPECT_NE(TakeOutput().find("can't open file:/home/ZORV_LOGO.bmp\r\n"), std::string::npos);
}

TEST_F(LogoTest, AFailedCaptureKeepsTheOldLogo) {
    PutFile("old logo");
    // A picture that does not fit in memory is refused before anything.
    PM_OWIN_HW[0] = PM_IWIN_HW[0] = 4000;
    PM_OWIN_VW[0] = PM_IWIN_VW[0] = 2;
    EXPECT_EQ(Set_Capture_LOGO(0, 1), 0);
    EXPECT_EQ(FileBytes(LogoPath()), "old logo");

    // A write that fails in the header or half-way: the reason is the
    // write's, whatever the capture did after it.
    for (const rlim_t limit : {rlim_t{100}, rlim_t{600}}) {
        SCOPED_TRACE(limit);
        ShowPicture(8, 4);  // 512 + 4 x 24 bytes
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = limit;
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const int result = Set_Capture_LOGO(0, 1);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(FileBytes(LogoPath()), "old logo");
        EXPECT_EQ(PM_FREEZE[0], 0);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(Root()) / "home"),
                                std::filesystem::directory_iterator()),
                  1);
        const std::string out = TakeOutput();
        EXPECT_NE(out.find("Logo capture failed: /home/ZORV_LOGO.bmp: File too large"), std::string::npos) << out;
    }
}

// A folder too full for the picture: refused before a byte is written,
// with the system's reason, and the old logo stays.
TEST_F(LogoTest, ACaptureOnANearlyFullFolderIsRefusedBeforeItWrites) {
    const std::string home = Root() + "/home";
    SmallFolder disk;
    if (const std::string why = disk.Mount(home, "size=64k"); !why.empty()) GTEST_SKIP() << why;
    PutFile("old logo");
    fill(home, "filler", 1 << 20);
    std::filesystem::resize_file(home + "/filler", std::filesystem::file_size(home + "/filler") - 8192);
    ShowPicture(64, 64);  // 512 + 64 x 192 bytes
    sim->ClearLogs();
    EXPECT_EQ(Set_Capture_LOGO(0, 1), 0);
    const std::string out = TakeOutput();
    EXPECT_NE(out.find("Logo capture refused: /home/ZORV_LOGO.bmp: No space left on device (the picture needs "
                       "12800 bytes, "),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("start write header"), std::string::npos) << out;
    EXPECT_EQ(FileBytes(LogoPath()), "old logo");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home), std::filesystem::directory_iterator()), 2);
}

// The capture writes a fixed temporary name beside the logo; a link
// planted there or at the logo's own name is replaced, never followed, and
// what an interrupted capture left is gone after the next start-up.
TEST_F(LogoTest, ACaptureNeverFollowsALinkAndItsTemporaryFileGoesAtStartUp) {
    const std::string outside = Root() + "/outside";
    const std::string temp = Root() + LogoTempName(kLogoFile);
    EXPECT_EQ(temp, Root() + "/home/ZORV_LOGO_1.bmp");
    ShowPicture(3, 2);
    for (const std::string& name : {temp, LogoPath()}) {
        SCOPED_TRACE(name);
        std::ofstream(outside, std::ios::binary | std::ios::trunc) << "outside";
        std::filesystem::remove(name);
        std::filesystem::create_symlink(outside, name);
        EXPECT_EQ(Set_Capture_LOGO(0, 1), 1);
        EXPECT_EQ(FileBytes(outside), "outside");
        EXPECT_FALSE(std::filesystem::is_symlink(LogoPath()));
        EXPECT_EQ(FileBytes(LogoPath()).substr(0, 2), "BM");
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temp)));
    }

    std::ofstream(temp, std::ios::binary) << "half a capture";
    Clear_Logo_Temp_File();
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_TRUE(std::filesystem::exists(LogoPath()));
}

TEST_F(LogoTest, OptionZeroDoesNothing) {
    PutFile("logo");
    EXPECT_EQ(Set_Capture_LOGO(1, 0), 1);
    EXPECT_EQ(Set_Delete_LOGO(1, 0), 1);
    EXPECT_EQ(FileBytes(LogoPath()), "logo");
    EXPECT_EQ(Set_Delete_LOGO(0, 1), 1);
    EXPECT_FALSE(std::filesystem::exists(LogoPath()));
}

// A logo that is not there is deleted already: the answer is the plain
// acknowledge, and the folder, the chips and what is shown stay as they
// were. Nothing was removed, so there is nothing to make durable either.
TEST_F(LogoTest, DeletingALogoThatIsNotThereCountsAsDeletedAndChangesNothing) {
    const std::filesystem::path home = std::filesystem::path(Root()) / "home";
    std::ofstream(home / "ZORV_LOGO_old.bmp") << "kept";
    PM_DIS_LOGO[0] = 1;
    sim->FailFolderSync(EIO);
    sim->ClearLogs();
    EXPECT_EQ(Send(Frame(0x95, 0x19, 1, 1)), ":FRVC06\r\n");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(LogoPath())));
    EXPECT_EQ(FileBytes((home / "ZORV_LOGO_old.bmp").string()), "kept");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home), std::filesystem::directory_iterator()), 1);
    EXPECT_EQ(PM_DIS_LOGO[0], 1);
    EXPECT_TRUE(WriteTrace().empty());
    EXPECT_TRUE(sim->Commands().empty());
}

// A delete that fails is refused with the reason, as a failed capture is;
// the file stays.
TEST_F(LogoTest, ADeleteThatFailsSaysWhyAndIsRefused) {
    std::filesystem::create_directory(LogoPath());
    std::ofstream(LogoPath() + "/inside") << "x";
    EXPECT_EQ(Send(Frame(0x95, 0x19, 1, 1)), "Logo delete failed: /home/ZORV_LOGO.bmp: Is a directory\r\n:FRVC15\r\n");
    EXPECT_TRUE(std::filesystem::exists(LogoPath() + "/inside"));
    std::filesystem::remove_all(LogoPath());

    SmallFolder home;
    if (const std::string why = home.Mount(Root() + "/home", "size=1m"); !why.empty()) GTEST_SKIP() << why;
    PutFile("logo");
    if (const std::string why = home.MakeReadOnly(); !why.empty()) GTEST_SKIP() << why;
    EXPECT_EQ(Send(Frame(0x95, 0x19, 1, 1)),
              "Logo delete failed: /home/ZORV_LOGO.bmp: Read-only file system\r\n:FRVC15\r\n");
    EXPECT_EQ(FileBytes(LogoPath()), "logo");
}

// The capture or removal is done, but the folder cannot be synced: the
// answer is a refusal, so the host tries again, and the message says what
// is true.
TEST_F(LogoTest, AFailedFolderSyncAfterACaptureOrDeleteSaysWhatIsDoneAndIsRefused) {
    ShowPicture(6, 2);
    sim->FailFolderSync(EIO);
    const std::string captured = Send(Frame(0x95, 0x19, 0, 1));
    EXPECT_TRUE(captured.ends_with("Logo capture: the new /home/ZORV_LOGO.bmp is in place but not yet durable: sync "
                                   "the folder of /home/ZORV_LOGO.bmp: Input/output error\r\n:FRVC15\r\n"))
        << captured;
    EXPECT_EQ(FileBytes(LogoPath()).substr(0, 2), "BM");
    EXPECT_EQ(Send(Frame(0x95, 0x19, 1, 1)),
              "Logo delete: /home/ZORV_LOGO.bmp is removed but not yet durably: sync the folder of "
              "/home/ZORV_LOGO.bmp: Input/output error\r\n:FRVC15\r\n");
    EXPECT_FALSE(std::filesystem::exists(LogoPath()));
}

TEST_F(LogoTest, ThroughTheConsoleAHostCapturesShowsAndDeletesTheLogo) {
    ShowPicture(6, 2);
    EXPECT_EQ(Send(Frame(0x95, 0x19, 0, 1)).substr(0, 18), "main SetLogoLayer\r");
    ASSERT_TRUE(std::filesystem::exists(LogoPath()));
    const std::string written = Send(Frame(0x95, 0x19, 3, 1));
    EXPECT_NE(written.find("End Write Logo\r"), std::string::npos);
    EXPECT_TRUE(written.ends_with("End Read Logo\r\n:FRVC06\r\n")) << written;
    EXPECT_EQ(sim->FrameMemory().Read(kLogoArea, 3), (std::vector<std::uint8_t>{Pixel(0, 0)[0], Pixel(0, 0)[1],
                                                                                 Pixel(0, 0)[2]}));
    EXPECT_TRUE(Send(Frame(0x95, 0x19, 2, 1)).ends_with(":FRVC06\r\n"));
    EXPECT_EQ(PM_IWIN_HW[0], 6);
    EXPECT_EQ(Send(Frame(0x95, 0x19, 1, 1)), ":FRVC06\r\n");
    EXPECT_FALSE(std::filesystem::exists(LogoPath()));
}

// A load or a show whose file is refused (or missing) says why, answers
// with a refusal, as a failed capture or delete does, and leaves the
// channel as it was: no pixels loaded, no switch to the logo.
TEST_F(LogoTest, ThroughTheConsoleALoadOrShowOfARefusedFileSaysWhyIsRefusedAndChangesNothing) {
    const struct {
        const char* what;
        std::optional<std::string> bytes;  // no file when empty
        std::string said;
    } cases[] = {
        {"8-bit pixels", logo_test::Spoiled(LogoFile(4, 2), 28, 8, 2),
         "Logo file refused: only uncompressed 24-bit pictures can be shown\r\n"},
        {"no logo file", std::nullopt, "can't open file:/home/ZORV_LOGO.bmp\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bytes) {
            PutFile(*c.bytes);
        } else {
            std::filesystem::remove(LogoPath());
        }
        const int sigMode = PM_SIGMODE[0];
        const std::vector<int> buffers(std::begin(PS_MEM_SC[0]), std::end(PS_MEM_SC[0]));
        const int freeze = PM_FREEZE[0];
        sim->ClearLogs();
        for (int action : {3, 2}) {
            SCOPED_TRACE(action == 3 ? "load" : "show");
            const std::string out = Send(Frame(0x95, 0x19, action, 1));
            EXPECT_NE(out.find(c.said), std::string::npos) << out;
            EXPECT_TRUE(out.ends_with(":FRVC15\r\n")) << out;
        }
        EXPECT_EQ(WriteTrace(), std::vector<std::string>{});
        EXPECT_EQ(PM_DIS_LOGO[0], 0);
        EXPECT_EQ(PM_SIGMODE[0], sigMode);
        EXPECT_EQ(std::vector<int>(std::begin(PS_MEM_SC[0]), std::end(PS_MEM_SC[0])), buffers);
        EXPECT_EQ(PM_FREEZE[0], freeze);
    }

    PutFile(LogoFile(4, 2));
    EXPECT_TRUE(Send(Frame(0x95, 0x19, 3, 1)).ends_with("End Read Logo\r\n:FRVC06\r\n"));
    EXPECT_TRUE(Send(Frame(0x95, 0x19, 2, 1)).ends_with(":FRVC06\r\n"));
    EXPECT_EQ(PM_DIS_LOGO[0], 1);
    EXPECT_EQ(PS_MEM_SC[0][0], static_cast<int>(kLogoArea));
}

}  // namespace
