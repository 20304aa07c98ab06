#include "device/control/Pending_Video.h"

#include <cstdio>
#include <cstring>

#include "device/video/Fl_open.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"
#include "platform/board/Board.h"

PendingVideoStandIn Pending_Video;

int IP00ZORVA_Init() {
    ZORx_VIOC_Init();
    Set_ZORx_Bank_Backup(0);
    Set_ZORVA_System_Param();
    Set_ZORVA_P2_Param();
    Load_Imode_TBL();
    MY_SET();
    set_frontend();
    return 1;
}

void set_frontend() {
    for (int ch = 0; ch < 2; ++ch) {
        PI_ACT_HST[ch] = 0;
        PI_ACT_HW[ch] = 0;
        PI_ACT_VST[ch] = 0;
        PI_ACT_VW[ch] = 0;
        PI_SCAN_MODE[ch] = 0;
        PI_IFORMAT[ch] = 0;
        PI_COLOR_SPEC[ch] = 0;
        PI_SF24[ch] = 0;
        PI_RGFH[ch] = 0;
        PI_RGFV[ch] = 0;
        PI_HTOTAL[ch] = 0;
        PI_VTOTAL[ch] = 0;
        PI_ASP[ch] = 1000000;
    }
}

int ZORx_I2C_WRITE(int bus, int address, int reg, const unsigned char* data, int length) {
    if (length < 0 || length > 255) return 0;
    board::Board& b = board::Current();
    const int fd = b.OpenNode(board::I2cNode(bus));
    if (fd < 0) {
        std::puts("ZORx_I2C_WRITE:i2c open fail!!");
        return 0;
    }
    unsigned char message[256];
    message[0] = static_cast<unsigned char>(reg);
    if (length > 0) std::memcpy(message + 1, data, static_cast<std::size_t>(length));
    const bool ok = b.I2cTransfer(fd, static_cast<std::uint16_t>(address), false, message,
                                  static_cast<std::uint16_t>(length + 1));
    if (!ok) std::printf("ZORx_I2C_WRITE:i2c ch%d ioctl err id=%x\n", bus, address);
    b.CloseNode(fd);
    return ok ? 1 : 0;
}

int ZORx_I2C_READ(int bus, int address, int reg, unsigned char* buffer, int length) {
    if (length < 1 || length > 0xFFFF) return 0;
    board::Board& b = board::Current();
    const int fd = b.OpenNode(board::I2cNode(bus));
    if (fd < 0) {
        std::puts("ZORx_I2C_READ:i2c open fail!!");
        return 0;
    }
    buffer[0] = static_cast<unsigned char>(reg);
    if (!b.I2cTransfer(fd, static_cast<std::uint16_t>(address), false, buffer, 1)) {
        std::perror("ZORx_I2C_READ:i2c ioctl W err");
        b.CloseNode(fd);
        return 0;
    }
    if (!b.I2cTransfer(fd, static_cast<std::uint16_t>(address), true, buffer,
                       static_cast<std::uint16_t>(length))) {
        std::perror("ZORx_I2C_READ:i2c ioctl R err");
        b.CloseNode(fd);
        return 0;
    }
    b.CloseNode(fd);
    return 1;
}

int ZORx_i2c_writeb(int bus, int address, int reg, int value) {
    const unsigned char data = static_cast<unsigned char>(value);
    return ZORx_I2C_WRITE(bus, address, reg, &data, 1);
}

int ZORx_i2c_readb(int bus, int address, int reg) {
    unsigned char buffer[1] = {0};
    if (!ZORx_I2C_READ(bus, address, reg, buffer, 1)) {
        std::puts("i2c read fail");
        board::SleepMs(1000);
    }
    return buffer[0];
}

int IT6605_writeb(int bus, int address, int reg, int value) { return ZORx_i2c_writeb(bus, address, reg, value); }
int IT6605_readb(int bus, int address, int reg) { return ZORx_i2c_readb(bus, address, reg); }
int IT6613_OUT_1_Write_Byte(int reg, int value) { return ZORx_i2c_writeb(1, 0x98, reg, value); }
int IT6613_OUT_1_Read_Byte(int reg) { return ZORx_i2c_readb(1, 0x98, reg); }
int IT6613_OUT_2_Write_Byte(int reg, int value) { return ZORx_i2c_writeb(1, 0x9A, reg, value); }
int IT6613_OUT_2_Read_Byte(int reg) { return ZORx_i2c_readb(1, 0x9A, reg); }
int Front_FPGA_Write(int reg, int value) { return ZORx_i2c_writeb(0, 0xA6, reg, value); }
int Front_FPGA_Read(int reg) { return ZORx_i2c_readb(0, 0xA6, reg); }

void Pending_Video_Reset() {
    Pending_Video = PendingVideoStandIn{};
}
