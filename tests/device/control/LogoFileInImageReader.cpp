// A captured logo file is a picture that an ordinary image reader takes:
// the right size, and the colours where the capture found them.

#include <QImage>
#include <filesystem>

#include "device/control/Logo.h"
#include "device/video/ZORVA_Param.h"
#include "tests/device/control/CommandFixture.h"

namespace {

class LogoFileInImageReader : public CommandFixture {};

TEST_F(LogoFileInImageReader, ReadsTheCapturedPicture) {
    std::filesystem::create_directories(std::filesystem::path(Root()) / "home");
    constexpr std::uint32_t address = 0x200000;
    constexpr int width = 7, height = 3;
    sim->SetRegister(0x0B2901, 16);
    sim->SetRegister(0x0B0804, address);
    PM_OWIN_HW[0] = PM_IWIN_HW[0] = width;
    PM_OWIN_VW[0] = PM_IWIN_VW[0] = height;
    // Frame memory keeps blue, green, red and a spare byte per pixel.
    auto colour = [](int x, int y) { return qRgb(10 * x, 40 * y, 200 - x - y); };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb c = colour(x, y);
            sim->FrameMemory().Write(address + y * 8192 + 4 * x,
                                     {static_cast<std::uint8_t>(qBlue(c)), static_cast<std::uint8_t>(qGreen(c)),
                                      static_cast<std::uint8_t>(qRed(c)), 0});
        }
    }
    ASSERT_EQ(Set_Capture_LOGO(0, 1), 1);

    const QImage image(QString::fromStdString(Root() + "/home/ZORV_LOGO.bmp"), "BMP");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), width);
    EXPECT_EQ(image.height(), height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) EXPECT_EQ(image.pixel(x, y), colour(x, y)) << x << "," << y;
    }
}

}  // namespace
