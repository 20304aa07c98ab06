#pragma once
// The Pack tab: the operator lists single files with their part kind, device
// id and version, and packs them into a packed upgrade file that then becomes
// the Upgrade tab's file. The list is the process-wide FileTransform; it is
// kept in "ftflist.dat" beside the program between runs.

#include <QString>
#include <optional>
#include <vector>

#include "engine/uFileTransform.h"

#include "ui/TabForm.h"

class QAction;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace ui {
class TCaptionPanel;
}

class TfrmFileTransform : public ui::TTabForm {
    Q_OBJECT
public:
    static constexpr int MaxEntries = 256;
    static constexpr int RowHeight = 24;
    // Widths of the index, kind, device id and version columns; the path
    // column takes the grid's width less PathColumnMargin.
    static constexpr int IndexColumnWidth = 50;
    static constexpr int KindColumnWidth = 80;
    static constexpr int DeviceIdColumnWidth = 60;
    static constexpr int VersionColumnWidth = 50;
    static constexpr int PathColumnMargin = 250;

    // Loads "ftflist.dat" from the program's folder into FileTransform.
    TfrmFileTransform();
    ~TfrmFileTransform() override;

    // Keeps in "ftflist.dat" what the operator changed in this window since
    // the file was read (or since this window last saved it), over the file
    // as it is then: the output path and the entries each count as one, so
    // that another window's save or a hand edit of the other stays. Nothing
    // changed writes nothing, so a list file refused at creation is left as
    // it is. Raises when the file cannot be written, naming it and why.
    void SaveSettings() override;

    // Tells the operator, in the language the form now speaks, that
    // "ftflist.dat" was refused at creation; the main window calls it once
    // the forms are translated.
    void ShowStartMessages();

    // Rebuilds the grid from FileTransform, its headers from the hidden labels.
    void RefreshGrid();

    // Handlers; grid rows count as the grid shows them, row 1 the first entry.
    void btnSelectFileClick();
    void sgFileListSelectCell(int Column, int Row);
    void cbTransformStyleChange();
    void seDeviceIDChange();
    void neVersionChange();
    void sgFileListRowMoved(int FromIndex, int ToIndex);
    void btnSeletbinClick();
    void btnTransformClick();
    void nnDeleteClick();
    void nnClearClick();
    void nnLoadClick();
    void nnSaveClick();
    void nnUpdateBinClick();
    void nnCLSClick();
    void nntestClick();

    // The grid row that is selected (1 for the first entry).
    int SelectedRow() const;

    // Set while the tab itself writes into the grid or the editor, so that
    // the editor's change handlers do not write back into the list.
    bool Updating = false;

    ui::TCaptionPanel* pnlFielTransform;
    ui::TCaptionPanel* pnlTop;
    QLabel* Label2;
    QLineEdit* edFilePath;
    QLabel* Label3;
    QComboBox* cbTransformStyle;
    QLabel* Label4;
    QSpinBox* seDeviceID;
    QLabel* Label5;
    QDoubleSpinBox* neVersion;
    QPushButton* btnSelectFile;
    QTableWidget* sgFileList;
    ui::TCaptionPanel* pnlBottom;
    QLabel* Label1;
    QLineEdit* edBinPath;
    QPushButton* btnSeletbin;
    QPushButton* btnTransform;
    QGroupBox* GroupBox1;
    QLabel* lbIndex;
    QLabel* lbFilePath;
    QLabel* lbTransformStyle;
    QLabel* lbDeviceID;
    QLabel* lbVersion;
    QLabel* lbFileTransform;
    // Texts of the tab's messages, each followed by the details on a line of
    // its own.
    QLabel* lbPathTooLong;
    QLabel* lbListKept;
    QLabel* lbListNotRead;
    QLabel* lbListNotSaved;
    QLabel* lbPackFailed;
    QLabel* lbSplitFailed;
    QLabel* lbPackedFileBroken;
    QMenu* PopupMenu1;
    QAction* nnDelete;
    QAction* nnClear;
    QAction* N1;
    QAction* nnLoad;
    QAction* nnSave;
    QAction* N2;
    QAction* nnUpdateBin;
    QAction* nnCLS;
    QAction* nntest;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildControls();
    // Writes one editor value into the selected entry.
    template <class TSet>
    void EditSelected(TSet&& Set);
    // The path of the list file beside the program.
    static std::string ListFileName();
    // Stores Text in Path; a path the list file cannot hold whole is refused.
    void SetPath(ShortPath& Path, const QString& Text) const;
    // Row where a drag in the index column began, -1 when none.
    int FDragRow = -1;
    // The list and its output path as "ftflist.dat" gave them at creation
    // (or as this window last saved them).
    struct TListState {
        std::vector<PackEntry> Entries;
        ShortPath OutputPath;
    };
    TListState FAsRead;
    // The list as the window holds it, with Output as its output path.
    static TListState Held(const ShortPath& Output);
    // Why "ftflist.dat" was refused at creation; none when it was read.
    std::optional<platform::text::Message> FStartRefusal;
};

// Set while the main window holds the form.
extern TfrmFileTransform* frmFileTransform;

// The file name with its extension replaced by Extension (".bin"), or
// Extension appended when the name has none.
QString ChangeFileExt(const QString& FileName, const QString& Extension);
