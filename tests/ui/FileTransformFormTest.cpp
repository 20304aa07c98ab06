// The Pack tab on the offscreen platform: the list of the last run, building
// and editing a list in the grid, dragging rows, the list files, packing and
// reading the packed file back with the validating reader.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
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
#include "platform/ini/IniFile.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ProgramFiles.h"
#include "ui/frmDeviceUpdateEx.h"
#include "ui/frmFileTransform.h"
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

}  // namespace
