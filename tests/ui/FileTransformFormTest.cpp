// The Pack tab on the offscreen platform: the list of the last run, building
// and editing a list in the grid, dragging rows, the list files, packing and
// reading the packed file back with the validating reader.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/uFileTransform.h"
#include "engine/uUpgradeFile.h"
#include "link/uCommApplication.h"
#include "link/uMessagePump.h"
#include "platform/ini/IniFile.h"
#include "tests/support/disk/SpecialFiles.h"
#include "tests/support/packfiles/PackedFileReading.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Controls.h"
#include "ui/OperationGuard.h"
#include "ui/ProgramFiles.h"
#include "ui/frmAdminPassword.h"
#include "ui/frmDeviceUpdateEx.h"
#include "ui/frmFileTransform.h"
#include "ui/frmMain.h"
#include "ui/uPowerLang.h"

namespace {

namespace fs = std::filesystem;

class FileTransformFormTest : public uitest::TUiTest {
protected:
    ~FileTransformFormTest() override {
        form.reset();
        frmDeviceUpdateEx = nullptr;
    }

    // Opens the tab as the main window does, at a size that shows the grid,
    // in the shipped texts of Language when one is given.
    void Open(std::optional<ui::TLanguageStyle> Language = std::nullopt) {
        form = std::make_unique<TfrmFileTransform>();
        form->resize(700, 400);
        form->show();
        if (Language) Translate(*Language);
        form->RefreshGrid();
        form->ShowStartMessages();
    }
    // The tab opened afresh in Language, with ListFileText as its list file
    // (none when empty), an empty pack list and no message shown yet.
    void Reopen(ui::TLanguageStyle Language, const std::string& ListFileText) {
        form.reset();
        fs::remove(ListFile());
        if (!ListFileText.empty()) Folder.Write(ui::PackListFileTitle, ListFileText);
        FileTransform->Clear();
        Prompts.Messages.clear();
        Open(Language);
    }
    void Translate(ui::TLanguageStyle Language) {
        ui::TPowerLang lang;
        lang.SetFileDir(uitest::SourceDataFolder() + "Language");
        lang.Translate(form.get(), Language);
    }
    // A source file of Size bytes in the program folder.
    std::string Source(const std::string& name, std::size_t size) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + name.size());
        Folder.Write(name, bytes);
        return Folder.File(name);
    }
    // Adds Path through "Select File" with the editor's current values.
    void Add(const std::string& path) {
        Prompts.Files.push_back(QString::fromStdString(path));
        form->btnSelectFile->click();
    }
    QString Cell(int row, int column) const {
        const QTableWidgetItem* item = form->sgFileList->item(row, column);
        return item != nullptr ? item->text() : QString("<none>");
    }
    std::vector<QString> Column(int column) const {
        std::vector<QString> cells;
        for (int row = 0; row < form->sgFileList->rowCount(); ++row) cells.push_back(Cell(row, column));
        return cells;
    }
    std::vector<QString> Headers() const {
        std::vector<QString> texts;
        for (int c = 0; c < form->sgFileList->columnCount(); ++c)
            texts.push_back(form->sgFileList->horizontalHeaderItem(c)->text());
        return texts;
    }
    std::string ListFile() const { return Folder.File(ui::PackListFileTitle); }
    // The bytes of a file in the program folder.
    std::vector<std::uint8_t> Bytes(const std::string& name) const {
        const std::string text = Folder.Read(name);
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }
    // The output path and the entries' paths of a list file.
    static std::vector<std::string> ListOf(const std::string& file) {
        TFileTransform list;
        if (list.LoadFromFile(file) != 0) return {"<not read>"};
        std::vector<std::string> paths{list.OutputPath.Text()};
        for (int i = 0; i < list.Count(); ++i) paths.push_back(list.Get(i)->Path.Text());
        return paths;
    }
    // Writes a list file of Output and Paths.
    static void SaveList(const std::string& file, const std::string& output, const std::vector<std::string>& paths) {
        TFileTransform list;
        list.OutputPath.Set(output);
        for (const std::string& path : paths) {
            PackEntry entry;
            entry.Path.Set(path);
            list.Add(entry);
        }
        ASSERT_EQ(list.SaveToFile(file), 0) << list.ErrorText();
    }

    std::unique_ptr<TfrmFileTransform> form;
};

TEST_F(FileTransformFormTest, StartsWithTheListOfTheLastRun) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::vector<QString> paths;
        std::vector<QString> kinds;
        std::vector<QString> ids;
        std::vector<QString> versions;
        QString output;
        int messages;
    };
    const std::string a = Folder.File("a.dat");
    const std::string b = Folder.File("b.dat");
    const auto saveList = [&] {
        TFileTransform list;
        PackEntry e;
        e.Path.Set(a);
        e.Kind = 2;
        e.DeviceId = 5;
        e.Version = 1.5;
        list.Add(e);
        e.Path.Set(b);
        e.Kind = 9;  // no such kind: an empty cell
        e.DeviceId = 255;
        e.Version = 12.4;
        list.Add(e);
        list.OutputPath.Set("/out/pack.bin");
        ASSERT_EQ(list.SaveToFile(ListFile()), 0);
    };
    const Case cases[] = {
        {"no list file: one empty row", [] {}, {""}, {""}, {""}, {""}, "", 0},
        {"the list of the last run", saveList,
         {QString::fromStdString(a), QString::fromStdString(b)},
         {"Video", ""},
         {" 5", " 255"},
         {" 1.5", " 12.4"},
         "/out/pack.bin",
         0},
        {"a list emptied in the last run: one empty row, the output path kept",
         [&] {
             saveList();
             Open();
             form->nnClear->trigger();
             form->SaveSettings();
             form.reset();
             FileTransform->Clear();
         },
         {""}, {""}, {""}, {""}, "/out/pack.bin", 0},
        {"a list file of a wrong length is refused with a message",
         [&] { Folder.Write(ui::PackListFileTitle, std::string(300, 'x')); }, {""}, {""}, {""}, {""}, "",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(ListFile());
        FileTransform->Clear();
        FileTransform->OutputPath.Set("");
        Prompts.Messages.clear();
        c.prepare();
        Open();
        EXPECT_EQ(Column(1), c.paths);
        EXPECT_EQ(Column(2), c.kinds);
        EXPECT_EQ(Column(3), c.ids);
        EXPECT_EQ(Column(4), c.versions);
        EXPECT_EQ(form->edBinPath->text(), c.output);
        EXPECT_EQ(Prompts.Messages.size(), c.messages) << Prompts.Messages.join("|").toStdString();
        EXPECT_EQ(Headers(), (std::vector<QString>{"Index", "File Path", "Transform Style", "Device ID", "Version"}));
    }
}

TEST_F(FileTransformFormTest, BuildsAndEditsTheListInTheGrid) {
    Open();
    // The editor's values apply to the next file added.
    form->cbTransformStyle->setCurrentIndex(1);
    form->seDeviceID->setValue(7);
    form->neVersion->setValue(2.3);
    for (const char* name : {"one.dat", "two.dat", "three.dat", "four.dat"}) Add(Source(name, 10));
    ASSERT_EQ(FileTransform->Count(), 4);
    EXPECT_EQ(Column(0), (std::vector<QString>{"1", "2", "3", "4"}));
    EXPECT_EQ(Column(2), (std::vector<QString>(4, "FPGA")));
    EXPECT_EQ(Column(3), (std::vector<QString>(4, " 7")));
    EXPECT_EQ(Column(4), (std::vector<QString>(4, " 2.3")));
    EXPECT_EQ(form->edFilePath->text().toStdString(), Folder.File("four.dat"));

    // Selecting a row loads its entry into the editor without writing back.
    FileTransform->Get(1)->DeviceId = 9;
    form->sgFileList->setCurrentCell(1, 1);
    EXPECT_EQ(form->edFilePath->text().toStdString(), Folder.File("two.dat"));
    EXPECT_EQ(form->seDeviceID->value(), 9);
    EXPECT_FALSE(form->Updating);

    // A change in the editor goes into the selected entry at once.
    form->cbTransformStyle->setCurrentIndex(3);
    form->neVersion->setValue(4.5);
    EXPECT_EQ(Column(2), (std::vector<QString>{"FPGA", "Font", "FPGA", "FPGA"}));
    EXPECT_EQ(Column(4), (std::vector<QString>{" 2.3", " 4.5", " 2.3", " 2.3"}));
    EXPECT_EQ(FileTransform->Get(1)->Kind, 3);
    EXPECT_EQ(FileTransform->Get(0)->Kind, 1);

    // Dragging row 3 by its index cell to row 1 moves the entry; the index
    // column keeps counting from 1.
    QWidget* viewport = form->sgFileList->viewport();
    const auto centre = [&](int row) {
        return form->sgFileList->visualItemRect(form->sgFileList->item(row, 0)).center();
    };
    QTest::mousePress(viewport, Qt::LeftButton, {}, centre(2));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, centre(0));
    EXPECT_EQ(Column(0), (std::vector<QString>{"1", "2", "3", "4"}));
    EXPECT_EQ(Column(1)[0].toStdString(), Folder.File("three.dat"));
    EXPECT_EQ(Column(1)[1].toStdString(), Folder.File("one.dat"));
    EXPECT_EQ(Column(1)[2].toStdString(), Folder.File("two.dat"));

    // Delete takes the selected row; Clear empties the list and the path.
    form->sgFileList->setCurrentCell(3, 1);
    form->nnDelete->trigger();
    EXPECT_EQ(FileTransform->Count(), 3);
    form->nnClear->trigger();
    EXPECT_EQ(FileTransform->Count(), 0);
    EXPECT_EQ(Column(1), (std::vector<QString>{""}));
    EXPECT_TRUE(form->edFilePath->text().isEmpty());
    form->nnDelete->trigger();
    EXPECT_EQ(FileTransform->Count(), 0);
    EXPECT_TRUE(Prompts.Messages.isEmpty()) << Prompts.Messages.join("|").toStdString();
}

TEST_F(FileTransformFormTest, AddsNoMoreThan256FilesAndNoPathItCannotKeepWhole) {
    Open();
    PackEntry e;
    e.Path.Set("/x");
    for (int i = 0; i < TfrmFileTransform::MaxEntries; ++i) FileTransform->Add(e);
    Add(Source("one.dat", 1));
    EXPECT_EQ(FileTransform->Count(), TfrmFileTransform::MaxEntries);
    EXPECT_TRUE(Prompts.Messages.isEmpty());
    // Not even the file dialog opened.
    EXPECT_EQ(Prompts.Files.size(), 1u);
    Prompts.Files.clear();

    FileTransform->Clear();
    Add("/" + std::string(300, 'p'));
    EXPECT_EQ(FileTransform->Count(), 0);
    ASSERT_EQ(Prompts.Messages.size(), 1);
    EXPECT_TRUE(Prompts.Messages[0].contains("255 bytes"));
}

TEST_F(FileTransformFormTest, ListFilesTravelWithTheirOutputPath) {
    Open();
    Add(Source("one.dat", 10));
    Add(Source("two.dat", 10));
    form->edBinPath->setText("/out/first.bin");
    // A name typed without extension gets ".ftf".
    Prompts.Files.push_back(QString::fromStdString(Folder.File("saved")));
    form->nnSave->trigger();
    ASSERT_TRUE(fs::exists(Folder.File("saved.ftf")));

    form->nnClear->trigger();
    form->edBinPath->setText("/other.bin");
    Prompts.Files.push_back(QString::fromStdString(Folder.File("saved.ftf")));
    form->nnLoad->trigger();
    EXPECT_EQ(FileTransform->Count(), 2);
    EXPECT_EQ(form->edBinPath->text(), "/out/first.bin");
    EXPECT_EQ(Cell(1, 1).toStdString(), Folder.File("two.dat"));

    // A list file that is not there changes nothing.
    Prompts.Files.push_back(QString::fromStdString(Folder.File("missing.ftf")));
    form->nnLoad->trigger();
    EXPECT_EQ(FileTransform->Count(), 2);
    EXPECT_TRUE(Prompts.Messages.isEmpty()) << Prompts.Messages.join("|").toStdString();

    // The tab keeps its list in "ftflist.dat" for the next run.
    form->edBinPath->setText("/out/kept.bin");
    form->SaveSettings();
    form.reset();
    FileTransform->Clear();
    Open();
    EXPECT_EQ(FileTransform->Count(), 2);
    EXPECT_EQ(form->edBinPath->text(), "/out/kept.bin");
}

TEST_F(FileTransformFormTest, AnOutputPathIsNeverCutWhenTheListIsSaved) {
    // An older list holds a 255-byte output path in GBK: 382 bytes as UTF-8.
    std::string gbk = "/";
    for (int i = 0; i < 127; ++i) gbk += "\xD6\xD0";  // one Chinese character
    std::string list(TFileTransform::kListHeaderSize, '\0');
    list[0] = static_cast<char>(gbk.size());
    list.replace(1, gbk.size(), gbk);
    Folder.Write(ui::PackListFileTitle, list);
    Open();
    const QString shown = form->edBinPath->text();
    EXPECT_EQ(shown.toStdString().size(), 382u);

    // Unchanged, it keeps its bytes: at close and in a list file saved.
    EXPECT_NO_THROW(form->SaveSettings());
    EXPECT_EQ(Folder.Read(ui::PackListFileTitle), list);
    Prompts.Files.push_back(QString::fromStdString(Folder.File("copy.ftf")));
    form->nnSave->trigger();
    EXPECT_EQ(Folder.Read("copy.ftf"), list);
    EXPECT_TRUE(Prompts.Messages.isEmpty()) << Prompts.Messages.join("|").toStdString();

    // Changed to a path the list cannot hold: refused with a message, and
    // the list keeps the path it had.
    Add(Source("one.dat", 10));
    form->edBinPath->setText(shown + "x");
    try {
        form->SaveSettings();
        ADD_FAILURE() << "saved";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("255 bytes"), std::string::npos) << e.what();
    }
    form.reset();
    FileTransform->Clear();
    Open();
    EXPECT_EQ(form->edBinPath->text(), shown);
    EXPECT_EQ(FileTransform->Count(), 1);
}

TEST_F(FileTransformFormTest, OutputFileChoiceTakesTheBinExtension) {
    Open();
    const struct {
        const char* chosen;
        const char* shown;
    } cases[] = {{"/a/pack", "/a/pack.bin"}, {"/a/pack.dat", "/a/pack.bin"}, {"/a.b/pack", "/a.b/pack.bin"},
                 {"", "/kept.bin"}};
    form->edBinPath->setText("/kept.bin");
    for (const auto& c : cases) {
        Prompts.Files.push_back(c.chosen);
        form->btnSeletbin->click();
        EXPECT_EQ(form->edBinPath->text(), c.shown) << c.chosen;
        form->edBinPath->setText("/kept.bin");
    }
}

TEST_F(FileTransformFormTest, TransformPacksTheListIntoAFileTheValidatingReaderTakes) {
    TfrmDeviceUpdateEx upgradeTab;
    frmDeviceUpdateEx = &upgradeTab;
    if (upgradeTab.findChild<QWidget*>("seFilePath") == nullptr) {
        auto* stand = new QLineEdit(&upgradeTab);
        stand->setObjectName("seFilePath");
    }
    Open();
    form->cbTransformStyle->setCurrentIndex(0);
    form->seDeviceID->setValue(254);
    form->neVersion->setValue(3.1);
    Add(Source("mcu.dat", 3000));
    form->cbTransformStyle->setCurrentIndex(4);
    form->seDeviceID->setValue(1);
    Add(Source("logo.dat", 500));
    const std::string output = Folder.File("upgrade.bin");
    form->edBinPath->setText(QString::fromStdString(output));
    form->btnTransform->click();

    EXPECT_EQ(Prompts.Messages, QStringList{"Ok"});
    TUpgradeFile file;
    ASSERT_EQ(file.LoadFromFile(output), 0) << file.ErrorText();
    ASSERT_EQ(file.Count, 2);
    EXPECT_EQ(TUpgradeFile::KindOf(file.Parts[0].KindId), 0);
    EXPECT_EQ(file.Parts[0].DeviceId, 254);
    EXPECT_EQ(file.Parts[0].Size, 3000 + 128);
    EXPECT_EQ(file.Parts[0].VersionMajor, 3);
    EXPECT_EQ(file.Parts[0].VersionMinor, 1);
    EXPECT_EQ(TUpgradeFile::KindOf(file.Parts[1].KindId), 4);
    EXPECT_EQ(FileTransform->Get(1)->PartSize, 500 + 128);
    EXPECT_EQ(upgradeTab.findChild<QWidget*>("seFilePath")->property("text").toString().toStdString(), output);
    EXPECT_EQ(platform::ini::IniFile(Folder.File("Config.ini")).ReadString("Settings", "UpdateFile", ""), output);
}

// The Upgrade tab takes the packed file at once, but counts it as kept by
// the settings only once the settings file took it: after a refused save,
// which is told before the pack's own "Ok", the tab's own close saves it.
TEST_F(FileTransformFormTest, APackedFileTheSettingsRefusedIsSavedAtTheUpgradeTabsClose) {
    const std::string held = std::string(LoopbackSettings) + "UpdateFile=/data/a.bin\nLogType=0\n";
    Folder.Write("Config.ini", held);
    TfrmDeviceUpdateEx upgradeTab;
    frmDeviceUpdateEx = &upgradeTab;
    Open();
    Add(Source("one.dat", 10));
    const std::string output = Folder.File("out.bin");
    form->edBinPath->setText(QString::fromStdString(output));

    // The settings file cannot be replaced while the pack is asked for.
    fs::remove(Folder.File("Config.ini"));
    fs::create_directory(Folder.File("Config.ini"));
    form->btnTransform->click();
    ASSERT_EQ(Prompts.Messages.size(), 2);
    EXPECT_TRUE(Prompts.Messages[0].contains("Is a directory")) << Prompts.Messages[0].toStdString();
    EXPECT_EQ(Prompts.Messages[1], "Ok");
    TUpgradeFile packed;
    EXPECT_EQ(packed.LoadFromFile(output), 0) << packed.ErrorText();
    EXPECT_EQ(upgradeTab.seFilePath->text().toStdString(), output);

    fs::remove(Folder.File("Config.ini"));
    Folder.Write("Config.ini", held);
    upgradeTab.SaveSettings();
    EXPECT_EQ(platform::ini::IniFile(Folder.File("Config.ini")).ReadString("Settings", "UpdateFile", "?"), output);
    frmDeviceUpdateEx = nullptr;
}

// When the settings refuse the packed file's name and the pack itself fails
// at one Transform, the refusal is told first, then the pack's failure.
TEST_F(FileTransformFormTest, ASettingsRefusalIsToldBeforeThePacksOwnFailure) {
    Folder.Write("Config.ini", std::string(LoopbackSettings) + "UpdateFile=/data/a.bin\n");
    Open();
    Add(Folder.File("gone.dat"));
    fs::remove(Folder.File("Config.ini"));
    fs::create_directory(Folder.File("Config.ini"));
    form->edBinPath->setText(QString::fromStdString(Folder.File("out.bin")));
    form->btnTransform->click();
    ASSERT_EQ(Prompts.Messages.size(), 2);
    EXPECT_TRUE(Prompts.Messages[0].startsWith("Unable to write to " + QString::fromStdString(Folder.File("Config.ini"))))
        << Prompts.Messages[0].toStdString();
    EXPECT_TRUE(Prompts.Messages[1].startsWith(form->lbPackFailed->text() + "\n")) << Prompts.Messages[1].toStdString();
    EXPECT_TRUE(Prompts.Messages[1].contains("cannot open")) << Prompts.Messages[1].toStdString();
    EXPECT_FALSE(fs::exists(Folder.File("out.bin")));
}

// A name pasted into the output box with its line end (or holding one
// anywhere) is refused before anything is written or kept: no file whose
// name holds CR or LF, the Upgrade tab's file and the settings as they were.
TEST_F(FileTransformFormTest, AnOutputNameHoldingALineBreakIsRefusedBeforeAnythingIsWrittenOrKept) {
    const std::string held = std::string(LoopbackSettings) + "UpdateFile=/data/a.bin\nLogType=0\n";
    const struct {
        const char* name;
        std::string output;
    } cases[] = {
        {"a pasted name with its line feed", Folder.File("pasted.bin") + "\n"},
        {"a pasted name with CR LF", Folder.File("pasted.bin") + "\r\n"},
        {"a line feed inside", Folder.File("two") + "\nlines.bin"},
        {"a CR inside", Folder.File("two") + "\rlines.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder.Write("Config.ini", held);
        TfrmDeviceUpdateEx upgradeTab;
        frmDeviceUpdateEx = &upgradeTab;
        Reopen(ui::TLanguageStyle::English, "");
        Add(Source("one.dat", 10));
        form->edBinPath->setText(QString::fromStdString(c.output));
        form->btnTransform->click();
        EXPECT_EQ(Prompts.Messages, QStringList{form->lbPackFailed->text() + "\nThe output file name holds a line break"});
        for (const auto& entry : fs::directory_iterator(Folder.Path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find_first_of("\r\n"), std::string::npos) << name;
        }
        EXPECT_EQ(Folder.Read("Config.ini"), held);
        EXPECT_EQ(upgradeTab.seFilePath->text(), "/data/a.bin");
        form.reset();
        frmDeviceUpdateEx = nullptr;
    }
    // Names an operator may well give, close to the rule, still pack under
    // that very name and are kept.
    for (const char* title : {"with blanks.bin", " a leading blank.bin", "a\ttab.bin", "打包 文件.bin"}) {
        SCOPED_TRACE(title);
        const std::string output = Folder.File(title);
        Folder.Write("Config.ini", held);
        TfrmDeviceUpdateEx upgradeTab;
        frmDeviceUpdateEx = &upgradeTab;
        Reopen(ui::TLanguageStyle::English, "");
        Add(Source("one.dat", 10));
        form->edBinPath->setText(QString::fromStdString(output));
        form->btnTransform->click();
        EXPECT_EQ(Prompts.Messages, QStringList{"Ok"});
        TUpgradeFile packed;
        EXPECT_EQ(packed.LoadFromFile(output), 0) << packed.ErrorText();
        EXPECT_EQ(upgradeTab.seFilePath->text().toStdString(), output);
        EXPECT_EQ(platform::ini::IniFile(Folder.File("Config.ini")).ReadString("Settings", "UpdateFile", "?"), output);
        form.reset();
        frmDeviceUpdateEx = nullptr;
    }
}

TEST_F(FileTransformFormTest, AFailedPackSaysWhyAndLeavesNoFileBehind) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string output;
        const char* says;
    };
    const std::string output = Folder.File("out.bin");
    const Case cases[] = {
        {"a source file that vanished", [&] { Add(Folder.File("gone.dat")); }, output, "cannot open"},
        {"an output that is one of the sources", [&] { Add(Source("same.bin", 10)); }, Folder.File("same.bin"),
         "the output file is this source"},
        {"no output file", [&] { Add(Source("one.dat", 10)); }, "", "No output file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        FileTransform->Clear();
        Prompts.Messages.clear();
        c.prepare();
        const auto before = fs::directory_iterator(Folder.Path());
        std::size_t files = 0;
        for (const auto& entry : before) files += entry.is_regular_file();
        form->edBinPath->setText(QString::fromStdString(c.output));
        form->btnTransform->click();
        ASSERT_EQ(Prompts.Messages.size(), 1);
        EXPECT_TRUE(Prompts.Messages[0].contains(c.says)) << Prompts.Messages[0].toStdString();
        std::size_t after = 0;
        for (const auto& entry : fs::directory_iterator(Folder.Path())) after += entry.is_regular_file();
        // Config.ini now holds the path; nothing else appeared.
        EXPECT_EQ(after, files);
        EXPECT_FALSE(fs::exists(output));
        EXPECT_EQ(platform::ini::IniFile(Folder.File("Config.ini")).ReadString("Settings", "UpdateFile", "?"),
                  c.output);
    }
}

TEST_F(FileTransformFormTest, GridHeadersFollowTheLanguage) {
    Folder.CopyShippedLanguages();
    Open();
    ui::TPowerLang lang;
    lang.SetFileDir(Folder.Path() + "Language");
    lang.Translate(form.get(), ui::TLanguageStyle::Chinese);
    form->RefreshGrid();
    EXPECT_EQ(Headers()[0], QString::fromUtf8("序号"));
    EXPECT_EQ(form->cbTransformStyle->itemText(2), QString::fromUtf8("视频"));
    lang.Translate(form.get(), ui::TLanguageStyle::English);
    form->RefreshGrid();
    EXPECT_EQ(Headers(), (std::vector<QString>{"Index", "File Path", "Transform Style", "Device ID", "Version"}));
}

TEST_F(FileTransformFormTest, ARefusedListFileSurvivesTheCloseUnlessTheListChanged) {
    const std::string broken(300, 'x');
    struct Case {
        const char* name;
        std::function<void()> change;
        bool replaced;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, false},
        {"a file added and taken away again",
         [&] {
             Add(Source("one.dat", 10));
             form->sgFileList->setCurrentCell(0, 1);
             form->nnDelete->trigger();
             ASSERT_EQ(FileTransform->Count(), 0);
         },
         false},
        {"a file added", [&] { Add(Source("one.dat", 10)); }, true},
        {"an output path typed", [&] { form->edBinPath->setText("/out/pack.bin"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder.Write(ui::PackListFileTitle, broken);
        FileTransform->Clear();
        Prompts.Messages.clear();
        Open();
        ASSERT_EQ(Prompts.Messages.size(), 1);
        EXPECT_TRUE(Prompts.Messages[0].contains("kept as it is unless you change the list"))
            << Prompts.Messages[0].toStdString();
        EXPECT_TRUE(Prompts.Messages[0].contains("not a pack list")) << Prompts.Messages[0].toStdString();
        c.change();
        form->SaveSettings();
        form.reset();
        if (c.replaced) {
            TFileTransform saved;
            EXPECT_EQ(saved.LoadFromFile(ListFile()), 0) << saved.ErrorText();
        } else {
            EXPECT_EQ(Folder.Read(ui::PackListFileTitle), broken);
        }
    }
}

TEST_F(FileTransformFormTest, EveryFileDialogShowsFilesWithoutADot) {
    Open();
    Add(Source("rootfs", 10));
    ASSERT_EQ(FileTransform->Count(), 1);
    EXPECT_EQ(Cell(0, 1).toStdString(), Folder.File("rootfs"));
    // The output file and the list files: their own kind first, then every
    // file.
    const struct {
        QAction* action;
        QPushButton* button;
        const char* own;
    } dialogs[] = {{nullptr, form->btnSeletbin, "pack.bin"}, {form->nnLoad, nullptr, "list.ftf"},
                   {form->nnSave, nullptr, "list.ftf"}};
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.own);
        Prompts.Filters.clear();
        if (d.action != nullptr) d.action->trigger();
        else d.button->click();
        ASSERT_EQ(Prompts.Filters.size(), 1);
        EXPECT_TRUE(uitest::FilterShows(Prompts.Filters[0], d.own));
        EXPECT_TRUE(uitest::FilterShows(Prompts.Filters[0], "u-boot"));
    }
    EXPECT_TRUE(Prompts.Messages.isEmpty()) << Prompts.Messages.join("|").toStdString();
}

TEST_F(FileTransformFormTest, GridHeadersAreNeverCut) {
    for (const ui::TLanguageStyle language : {ui::TLanguageStyle::English, ui::TLanguageStyle::Chinese}) {
        SCOPED_TRACE(static_cast<int>(language));
        Open(language);
        const QHeaderView* header = form->sgFileList->horizontalHeader();
        for (int column = 0; column < form->sgFileList->columnCount(); ++column) {
            SCOPED_TRACE(Headers()[column].toStdString());
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column));
        }
    }
}

TEST_F(FileTransformFormTest, TheTabsOwnMessagesFollowTheLanguage) {
    Source("one.dat", 10);
    // Each case leads to one message; its first line is the tab's own.
    struct Case {
        const char* name;
        std::string listFile;  // "ftflist.dat" when the tab opens; none when empty
        std::function<void()> cause;
    };
    const Case cases[] = {
        {"a path too long", "", [&] { Add("/" + std::string(300, 'p')); }},
        {"a refused list file", std::string(300, 'x'), [] {}},
        {"a failed pack", "",
         [&] {
             Add(Folder.File("one.dat"));
             form->edBinPath->setText(QString::fromStdString(Folder.File("no-such-folder/out.bin")));
             form->btnTransform->click();
         }},
        {"a list file that cannot be loaded", "",
         [&] {
             Folder.Write("bad.ftf", "x");
             Prompts.Files.push_back(QString::fromStdString(Folder.File("bad.ftf")));
             form->nnLoad->trigger();
         }},
        {"a list file that cannot be saved", "",
         [&] {
             Prompts.Files.push_back(QString::fromStdString(Folder.File("no-such-folder/list.ftf")));
             form->nnSave->trigger();
         }},
        {"a packed file that cannot be split", "", [&] { form->nnUpdateBin->trigger(); }},
        {"a broken packed file", "", [&] { form->nntest->trigger(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList said;
        for (const ui::TLanguageStyle language : {ui::TLanguageStyle::Chinese, ui::TLanguageStyle::English}) {
            Reopen(language, c.listFile);
            form->edBinPath->setText(QString::fromStdString(Folder.File("no-such.bin")));
            c.cause();
            ASSERT_EQ(Prompts.Messages.size(), 1);
            said.append(Prompts.Messages[0].section('\n', 0, 0));
        }
        EXPECT_NE(said[0], said[1]) << said[0].toStdString();
        EXPECT_FALSE(said[0].isEmpty());
    }
}

// The line under the tab's message is the engine's own sentence, in the
// window's language with the file name and numbers filled in; in English it
// reads as the engine's error text. The system's reason stays as it is.
TEST_F(FileTransformFormTest, TheEnginesDetailLineFollowsTheLanguage) {
    const std::string gone = Folder.File("gone.dat");
    const std::string listInNoFolder = Folder.File("no-such-folder/list.ftf");
    struct Case {
        const char* name;
        std::string listFile;  // "ftflist.dat" when the tab opens; none when empty
        std::function<void()> cause;
        std::string chinese;
        std::string english;
    };
    const Case cases[] = {
        {"a refused list file", std::string(300, 'x'), [] {},
         "“" + ListFile() + "”不是打包列表：300 字节不等于 256 加 280 的整数倍",
         "\"" + ListFile() + "\" is not a pack list: 300 bytes is not 256 plus a multiple of 280"},
        {"a pack whose source vanished", "",
         [&] {
             Add(gone);
             form->edBinPath->setText(QString::fromStdString(Folder.File("out.bin")));
             form->btnTransform->click();
         },
         "第 1 项（" + gone + "）: 无法打开其源文件: No such file or directory",
         "Entry 1 (" + gone + "): cannot open its source file: No such file or directory"},
        {"a list saved into a folder that is not there", "",
         [&] {
             Prompts.Files.push_back(QString::fromStdString(listInNoFolder));
             form->nnSave->trigger();
         },
         "无法在 " + listInNoFolder + " 旁边创建文件: No such file or directory",
         "create a file beside " + listInNoFolder + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const ui::TLanguageStyle language : {ui::TLanguageStyle::Chinese, ui::TLanguageStyle::English}) {
            Reopen(language, c.listFile);
            c.cause();
            ASSERT_EQ(Prompts.Messages.size(), 1);
            const QString detail = Prompts.Messages[0].section('\n', 1);
            if (language == ui::TLanguageStyle::Chinese) {
                EXPECT_EQ(detail.toStdString(), c.chinese);
            } else {
                EXPECT_EQ(detail.toStdString(), c.english);
                EXPECT_EQ(detail.toStdString(), FileTransform->ErrorText());
            }
        }
    }
}

// A Load that loads nothing leaves the list and the output file as the
// operator had them, and the settings untouched; it says why, as before. The
// next Transform then writes the file the operator typed, never the one of
// the list loaded before.
TEST_F(FileTransformFormTest, ALoadThatDoesNotLoadChangesNothing) {
    using disk_test::TSpecialKind;
    const std::string one = Source("one.dat", 100), two = Source("two.dat", 200);
    const std::string good = Folder.File("good.bin");
    SaveList(Folder.File("good.ftf"), good, {one, two});
    Open();
    Prompts.Files.push_back(QString::fromStdString(Folder.File("good.ftf")));
    form->nnLoad->trigger();
    ASSERT_EQ(form->edBinPath->text().toStdString(), good);
    form->btnTransform->click();
    const std::vector<std::uint8_t> goodBytes = Bytes("good.bin");
    ASSERT_EQ(pack_test::ReadPackedFile(goodBytes).value_or(std::vector<pack_test::ReadPart>{}).size(), 2u);
    form->sgFileList->setCurrentCell(1, 1);
    form->nnDelete->trigger();
    const std::string typed = Folder.File("TYPED.bin");
    form->edBinPath->setText(QString::fromStdString(typed));
    Prompts.Messages.clear();

    struct Case {
        const char* name;
        std::string file;
        std::function<void(const std::string& path)> make;
        const char* says;  // nullptr: nothing is said
    };
    const auto special = [](TSpecialKind kind) {
        return [kind](const std::string& path) { ASSERT_EQ(disk_test::MakeSpecial(kind, path), ""); };
    };
    const Case cases[] = {
        {"a pipe", "pipe.ftf", special(TSpecialKind::Pipe), "is not a regular file"},
        {"a character device", "zeros.ftf", special(TSpecialKind::EndlessDevice), "is not a regular file"},
        {"a refused size", "bad.ftf", [&](const std::string&) { Folder.Write("bad.ftf", std::string(300, 'x')); },
         "300 bytes is not 256 plus a multiple of 280"},
        {"a file that is not a list", "notes.ftf", [&](const std::string&) { Folder.Write("notes.ftf", "notes\n"); },
         "is not a pack list"},
        {"a folder", "folder.ftf", [](const std::string& path) { fs::create_directory(path); },
         "is not a regular file"},
        {"a missing file", "missing.ftf", [](const std::string&) {}, nullptr},
    };
    const std::string settings = Folder.Read("Config.ini");
    const disk_test::TWatchdog watchdog(disk_test::kRefusedAtOnce);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Folder.File(c.file);
        c.make(path);
        Prompts.Messages.clear();
        Prompts.Files.push_back(QString::fromStdString(path));
        form->nnLoad->trigger();
        EXPECT_EQ(Column(1), std::vector<QString>{QString::fromStdString(one)});
        EXPECT_EQ(form->edBinPath->text().toStdString(), typed);
        EXPECT_EQ(Folder.Read("Config.ini"), settings);
        if (c.says == nullptr) {
            EXPECT_TRUE(Prompts.Messages.isEmpty()) << Prompts.Messages.join("|").toStdString();
            continue;
        }
        ASSERT_EQ(Prompts.Messages.size(), 1);
        EXPECT_TRUE(Prompts.Messages[0].startsWith("The pack list could not be loaded.\n"))
            << Prompts.Messages[0].toStdString();
        EXPECT_TRUE(Prompts.Messages[0].contains(QString::fromStdString(path))) << Prompts.Messages[0].toStdString();
        EXPECT_TRUE(Prompts.Messages[0].contains(c.says)) << Prompts.Messages[0].toStdString();
    }

    Prompts.Messages.clear();
    form->btnTransform->click();
    EXPECT_EQ(Prompts.Messages, QStringList{"Ok"});
    EXPECT_EQ(Bytes("good.bin"), goodBytes);
    const auto parts = pack_test::ReadPackedFile(Bytes("TYPED.bin"));
    ASSERT_TRUE(parts.has_value());
    ASSERT_EQ(parts->size(), 1u);
    EXPECT_EQ((*parts)[0].name, "one.dat");
    EXPECT_EQ((*parts)[0].body, Bytes("one.dat"));
}

// A source that is a pipe or a device is refused at once, naming the entry,
// and nothing is written: a pipe would freeze the window until someone wrote
// to it, a device would be copied until the disk is full.
TEST_F(FileTransformFormTest, ASourceThatIsNotARegularFileIsRefusedAtOnce) {
    using disk_test::TSpecialKind;
    const std::string output = Folder.File("out.bin");
    for (const TSpecialKind kind : {TSpecialKind::Pipe, TSpecialKind::EndlessDevice}) {
        SCOPED_TRACE(disk_test::NameOf(kind));
        const std::string special = Folder.File("special");
        fs::remove(special);
        ASSERT_EQ(disk_test::MakeSpecial(kind, special), "");
        Folder.Write("out.bin", "OLD");
        FileTransform->Clear();
        Open();
        Prompts.Messages.clear();
        Add(Source("one.dat", 10));
        Add(special);
        form->edBinPath->setText(QString::fromStdString(output));
        {
            const disk_test::TWatchdog watchdog(disk_test::kRefusedAtOnce);
            form->btnTransform->click();
        }
        EXPECT_EQ(Prompts.Messages, QStringList{"The packed file was not written.\nEntry 2 (" +
                                                QString::fromStdString(special) +
                                                "): its source is not a regular file"});
        EXPECT_EQ(Folder.Read("out.bin"), "OLD");
        EXPECT_TRUE(disk_test::StillSpecial(kind, special));
        EXPECT_TRUE(form->pnlFielTransform->isEnabled());
    }
}

// An "ftflist.dat" that is a pipe or a device holds neither the start nor
// the close: it is noted at start like any settings file that cannot be
// read, the tab says why it starts with an empty list, and a close with
// nothing changed leaves it as it is.
TEST_F(FileTransformFormTest, AListFileOfTheLastRunThatIsNotARegularFileIsNotedAndKept) {
    using disk_test::TSpecialKind;
    for (const TSpecialKind kind : {TSpecialKind::Pipe, TSpecialKind::EndlessDevice}) {
        SCOPED_TRACE(disk_test::NameOf(kind));
        form.reset();
        fs::remove(ListFile());
        ASSERT_EQ(disk_test::MakeSpecial(kind, ListFile()), "");
        FileTransform->Clear();
        FileTransform->OutputPath.Set("");
        Prompts.Messages.clear();
        std::vector<std::string> logged;
        {
            const disk_test::TWatchdog watchdog(disk_test::kRefusedAtOnce);
            Context.reset();
            Context = std::make_unique<ui::TAppContext>(Folder.Path(), nullptr);
            TCommApplicationEvents events(CommApplication);
            events.OnLog = [&](TObject*, const std::string& line) { logged.push_back(line); };
            Context->LogSettingsNotes(nullptr);
            Open();
            form->SaveSettings();
            form.reset();
        }
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find(ListFile()), std::string::npos) << logged[0];
        ASSERT_EQ(Prompts.Messages.size(), 1);
        EXPECT_EQ(Prompts.Messages[0].toStdString(),
                  "The pack list of the last run could not be read. The file is kept as it is unless you change the "
                  "list.\n\"" + ListFile() + "\" is not a regular file");
        EXPECT_TRUE(disk_test::StillSpecial(kind, ListFile()));
    }
}

// A list changed in the window is not saved over an "ftflist.dat" that is a
// pipe or a device: the save is refused naming the file and why, and the
// file stays what it is.
TEST_F(FileTransformFormTest, AChangedListIsNeverSavedOverAListFileThatIsNotARegularFile) {
    using disk_test::TSpecialKind;
    for (const TSpecialKind kind : {TSpecialKind::Pipe, TSpecialKind::EndlessDevice}) {
        SCOPED_TRACE(disk_test::NameOf(kind));
        form.reset();
        fs::remove(ListFile());
        ASSERT_EQ(disk_test::MakeSpecial(kind, ListFile()), "");
        FileTransform->Clear();
        const disk_test::TWatchdog watchdog(disk_test::kRefusedAtOnce);
        Open();
        Add(Source("one.dat", 10));
        try {
            form->SaveSettings();
            ADD_FAILURE() << "saved";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("The pack list could not be saved.\nUnable to write to " +
                                                          ListFile() + ": "))
                << e.what();
        }
        form.reset();
        EXPECT_TRUE(disk_test::StillSpecial(kind, ListFile()));
    }
}

// Transform with nothing in the list writes nothing, neither a packed file
// nor a setting, and says so in the window's language.
TEST_F(FileTransformFormTest, TransformWithAnEmptyListSaysSoAndKeepsTheOutputFile) {
    const std::string output = Folder.File("out.bin");
    struct Case {
        const char* name;
        std::function<void()> empty;
    };
    const Case cases[] = {
        {"never filled", [] {}},
        {"cleared",
         [&] {
             Add(Source("one.dat", 10));
             form->nnClear->trigger();
         }},
        {"a list file of its header alone loaded",
         [&] {
             Add(Source("one.dat", 10));
             SaveList(Folder.File("header.ftf"), output, {});
             Prompts.Files.push_back(QString::fromStdString(Folder.File("header.ftf")));
             form->nnLoad->trigger();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList said;
        for (const ui::TLanguageStyle language : {ui::TLanguageStyle::Chinese, ui::TLanguageStyle::English}) {
            Reopen(language, "");
            Folder.Write("out.bin", "OLD");
            const std::string settings = Folder.Read("Config.ini");
            c.empty();
            ASSERT_EQ(FileTransform->Count(), 0);
            form->edBinPath->setText(QString::fromStdString(output));
            form->btnTransform->click();
            ASSERT_EQ(Prompts.Messages.size(), 1);
            said.append(Prompts.Messages[0]);
            EXPECT_EQ(Folder.Read("out.bin"), "OLD");
            EXPECT_EQ(Folder.Read("Config.ini"), settings);
        }
        EXPECT_EQ(said, QStringList({QString::fromUtf8("打包文件没有写入。\n列表中没有要打包的文件"),
                                     "The packed file was not written.\nThe list holds no files to pack"}));
    }
}

// What the window saves in "ftflist.dat" at close is what the operator
// changed in it since the file was read, over the file as it is then: the
// output path and the entries each count as one, so another window's save
// or a hand edit of the other is kept, and one of what the window did not
// change at all stays byte for byte.
TEST_F(FileTransformFormTest, AListSavedAtCloseKeepsWhatOthersWroteMeanwhile) {
    const std::string a = Source("a.dat", 10), b = Source("b.dat", 10), c = Source("c.dat", 10);
    struct Case {
        const char* name;
        std::function<void()> meanwhile;  // another window's save or a hand edit
        std::function<void()> here;       // what the operator does in this window
        std::vector<std::string> saved;   // output path, then the entries' paths
        bool untouched = false;           // the file keeps every byte
    };
    const Case cases[] = {
        {"nothing changed here", [&] { SaveList(ListFile(), "/other.bin", {a, b}); }, [] {},
         {"/other.bin", a, b}, true},
        {"the output path changed here, the entries elsewhere", [&] { SaveList(ListFile(), "/start.bin", {a, b}); },
         [&] { form->edBinPath->setText("/mine.bin"); }, {"/mine.bin", a, b}},
        {"the entries changed here, the output path elsewhere", [&] { SaveList(ListFile(), "/other.bin", {a}); },
         [&] { Add(c); }, {"/other.bin", a, c}},
        {"both changed the entries", [&] { SaveList(ListFile(), "/start.bin", {a, b}); }, [&] { Add(c); },
         {"/start.bin", a, c}},
        {"both changed the output path", [&] { SaveList(ListFile(), "/other.bin", {a}); },
         [&] { form->edBinPath->setText("/mine.bin"); }, {"/mine.bin", a}},
        {"the file went away", [&] { fs::remove(ListFile()); }, [&] { form->edBinPath->setText("/mine.bin"); },
         {"/mine.bin", a}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        form.reset();
        SaveList(ListFile(), "/start.bin", {a});
        FileTransform->Clear();
        Open();
        k.meanwhile();
        const std::string before = fs::exists(ListFile()) ? Folder.Read(ui::PackListFileTitle) : std::string();
        k.here();
        form->SaveSettings();
        EXPECT_EQ(ListOf(ListFile()), k.saved);
        if (k.untouched) {
            EXPECT_EQ(Folder.Read(ui::PackListFileTitle), before);
        }
        // Since its own save, the window has changed nothing: a later edit
        // stays.
        SaveList(ListFile(), "/later.bin", {b});
        const std::string later = Folder.Read(ui::PackListFileTitle);
        form->SaveSettings();
        EXPECT_EQ(Folder.Read(ui::PackListFileTitle), later);
    }
    EXPECT_TRUE(Prompts.Messages.isEmpty()) << Prompts.Messages.join("|").toStdString();
}

// A close asked for while a pack runs is answered as during any operation:
// the window stays, says why in a notice that does not wait, and the pack
// goes on; the result comes once the pack has ended, and a close then is
// taken.
TEST_F(FileTransformFormTest, ACloseWhileAPackRunsIsAnsweredAndTakenOnceItHasEnded) {
    Folder.CopyShippedLanguages();
    platform::ini::IniFile(Folder.File("Config.ini")).WriteString("Settings", "AdvancePw", "065098049");
    auto window = std::make_unique<TfrmMain>();
    window->show();
    // The Pack tab is the administrator's.
    Prompts.Dialogs.push_back([](QDialog& d) {
        dynamic_cast<TfrmAdminPassword&>(d).ePassword->setText("Ab1");
        return QDialog::Accepted;
    });
    window->mmAdmin->trigger();
    ASSERT_TRUE(window->Unlocked());
    TfrmFileTransform* tab = frmFileTransform;
    ASSERT_NE(tab, nullptr);
    // Large enough for the pack to let the window work while it copies.
    const std::string big = Source("big.dat", 700 * 1024), small = Source("small.dat", 3);
    for (const std::string& source : {big, small}) {
        Prompts.Files.push_back(QString::fromStdString(source));
        tab->btnSelectFile->click();
    }
    const std::string output = Folder.File("out.bin");
    tab->edBinPath->setText(QString::fromStdString(output));

    int pumps = 0;
    bool refused = false, tabEnabled = true, startEnabled = true;
    std::optional<bool> runningAtResult;
    Prompts.OnMessage = [&](const QString&) { runningAtResult = ui::TOperationGuard::Instance().Running(); };
    {
        const msgpump::ScopedMessagePump pump([&] {
            if (++pumps != 2) return;
            refused = !window->close();
            tabEnabled = tab->pnlFielTransform->isEnabled();
            startEnabled = frmDeviceUpdateEx->btnStart->isEnabled();
        });
        tab->btnTransform->click();
    }
    Prompts.OnMessage = nullptr;
    EXPECT_GE(pumps, 2);
    EXPECT_TRUE(refused);
    EXPECT_FALSE(tabEnabled);
    EXPECT_FALSE(startEnabled);
    EXPECT_EQ(Prompts.Notices, QStringList{window->lbOperationRunning->text()});
    EXPECT_EQ(Prompts.Messages, QStringList{"Ok"});
    ASSERT_TRUE(runningAtResult.has_value());
    EXPECT_FALSE(*runningAtResult);
    EXPECT_TRUE(tab->pnlFielTransform->isEnabled());
    EXPECT_TRUE(frmDeviceUpdateEx->btnStart->isEnabled());

    const auto parts = pack_test::ReadPackedFile(Bytes("out.bin"));
    ASSERT_TRUE(parts.has_value());
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ((*parts)[0].body, Bytes("big.dat"));
    EXPECT_EQ((*parts)[0].checkSum, (*parts)[0].bodySum);
    EXPECT_EQ((*parts)[1].body, Bytes("small.dat"));
    EXPECT_TRUE(window->close());
    EXPECT_EQ(frmFileTransform, nullptr);
}

// A save of the list that is refused names the file and then why, as the
// settings files' refusals do, also when the reason is about a folder. (The
// user's copy, when the list is read in its place, is named in the settings
// folder's tests, where a run has one.)
TEST_F(FileTransformFormTest, ARefusedSaveOfTheListNamesTheFileAndWhy) {
    const std::string nowhere = Folder.File("no-such-folder/list.dat");
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string said;
    };
    const Case cases[] = {
        {"a link to a file in a folder that is not there",
         [&] { fs::create_symlink(nowhere, ListFile()); },
         "Unable to write to " + ListFile() + ": create a file beside " + nowhere + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form.reset();
        fs::remove(ListFile());
        FileTransform->Clear();
        FileTransform->OutputPath.Set("");
        c.prepare();
        Open();
        form->edBinPath->setText("/mine.bin");
        try {
            form->SaveSettings();
            ADD_FAILURE() << "saved";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "The pack list could not be saved.\n" + c.said);
        }
    }
}

}  // namespace
